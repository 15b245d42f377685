// Whole-file reads under memory pressure: a file too large for memory is reported,
// never a crash.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>

#include "filecrypt/file_io.h"

namespace lanxiu {
namespace {

// Reads the file with the address space capped at 1 GiB, as on a machine without
// the memory, and exits 0 when the read reported just that.
[[noreturn]] void ReadUnderMemoryCap(const QString& path) {
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = std::size_t(1) << 30;
    setrlimit(RLIMIT_AS, &limit);
    ByteBuffer out;
    const ReadOutcome outcome = ReadWholeFile(path, 48, out);
    std::exit(outcome == ReadOutcome::OutOfMemory && out.empty() ? 0 : 1);
}

TEST(ReadWholeFile, AFileLargerThanMemoryIsReportedNotFatal) {
    QTemporaryDir dir;
    const QString path = dir.filePath("big.bin");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(qint64(2) << 30));  // 2 GiB, sparse
    }
    EXPECT_EXIT(ReadUnderMemoryCap(path), ::testing::ExitedWithCode(0), "");
}

TEST(ReadWholeFile, ReadsEveryByteAndKeepsSpareCapacity) {
    QTemporaryDir dir;
    const QString path = dir.filePath("small.bin");
    QByteArray bytes(100000, '\0');
    for (int i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    ByteBuffer out;
    ASSERT_EQ(ReadWholeFile(path, 48, out), ReadOutcome::Ok);
    EXPECT_EQ(out, ByteBuffer(bytes.begin(), bytes.end()));
    EXPECT_GE(out.capacity(), out.size() + 48);
    EXPECT_EQ(ReadWholeFile(dir.path(), 48, out), ReadOutcome::Unreadable);
    EXPECT_EQ(ReadWholeFile(dir.filePath("missing"), 48, out), ReadOutcome::Unreadable);
}

}  // namespace
}  // namespace lanxiu
