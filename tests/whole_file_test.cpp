// Whole-file reads and the safe writer: only regular files are read, a file too large
// for memory is reported, and a write that fails leaves the destination as it was.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fileio/background_writer.h"
#include "fileio/temporary_names.h"
#include "fileio/whole_file.h"
#include "platform/file_calls.h"
#include "platform/writeback.h"

namespace fs = std::filesystem;

namespace lanxiu {
namespace {

// A device that takes `limit` bytes and then refuses every write, as a full disk does.
class FailingDevice : public QIODevice {
public:
    explicit FailingDevice(qint64 limit) : limit_(limit) { open(QIODevice::WriteOnly); }
    qint64 taken() const { return taken_; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char*, qint64 size) override {
        const qint64 room = limit_ - taken_;
        if (room <= 0) return -1;
        const qint64 n = std::min(room, size);
        taken_ += n;
        return n;
    }

private:
    qint64 limit_;
    qint64 taken_ = 0;
};

ByteBuffer Pattern(std::size_t size) {
    ByteBuffer bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
    return bytes;
}

void WriteFile(const fs::path& path, const ByteBuffer& bytes) {
    QFile f(QtPath(path));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size())),
              qint64(bytes.size()));
}

// The Windows build runs none of the tests that read a file back this way.
[[maybe_unused]] ByteBuffer Contents(const fs::path& path) {
    ByteBuffer out;
    EXPECT_EQ(ReadWholeFile(path, 0, out), ReadOutcome::Ok) << path;
    return out;
}


class WholeFileTest : public ::testing::Test {
protected:
    // QTemporaryDir leaves behind a name that is no UTF-8 (a case below); the file
    // system's own removal takes every name.
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(NativePath(dir.path()), ignored);
    }
    fs::path Path(const std::string& name) const { return NativePath(dir.path()) / name; }
    QTemporaryDir dir;
};

#ifdef __linux__
// Reads the file with the address space capped at 1 GiB, as on a machine without
// the memory, and exits 0 when the read reported just that.
[[noreturn]] void ReadUnderMemoryCap(const fs::path& path) {
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = std::size_t(1) << 30;
    setrlimit(RLIMIT_AS, &limit);
    ByteBuffer out;
    const ReadOutcome outcome = ReadWholeFile(path, 48, out);
    std::exit(outcome == ReadOutcome::OutOfMemory && out.empty() ? 0 : 1);
}


TEST_F(WholeFileTest, AFileLargerThanMemoryIsReportedNotFatal) {
    const fs::path path = Path("big.bin");
    {
        QFile f(QtPath(path));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(qint64(2) << 30));  // 2 GiB, sparse
    }
    EXPECT_EXIT(ReadUnderMemoryCap(path), ::testing::ExitedWithCode(0), "");
}

#endif  // __linux__

// A writer sweeps from its folder the temporary files that killed writers left there; a
// file that another writer is still writing is not one of them.
TEST_F(WholeFileTest, AnotherWritersSweepLeavesAFileBeingWritten) {
    SafeFile first;
    ASSERT_TRUE(first.Open(Path("first.bin")));
    const ByteBuffer bytes = Pattern(1000);
    ASSERT_TRUE(WriteAll(first.device(), bytes));
    {
        SafeFile second;  // its opening sweeps the folder
        ASSERT_TRUE(second.Open(Path("second.bin")));
    }
    ASSERT_TRUE(first.Commit());
    ByteBuffer written;
    ASSERT_EQ(ReadWholeFile(Path("first.bin"), 0, written), ReadOutcome::Ok);
    EXPECT_EQ(written, bytes);
}

// Deep in folders, past the 260 characters at which Windows' plain calls stop, a file is
// made, replaced, read, listed, renamed and removed by the program's own calls.
TEST_F(WholeFileTest, APathLongerThan260CharactersServesEveryCall) {
    fs::path folder = Path("long");
    for (char part = 'a'; folder.native().size() < 330; ++part) folder /= std::string(48, part);
    ASSERT_TRUE(MakeFolders(folder));
    EXPECT_EQ(EntryKindOf(folder), EntryKind::Folder);
    const fs::path file = folder / "secret.bin";
    ASSERT_GT(file.native().size(), 340u);

    const ByteBuffer first = Pattern(3000), second = Pattern(7000);
    ASSERT_TRUE(WriteWholeFile(file, first));
    ASSERT_TRUE(WriteWholeFile(file, second));
    ByteBuffer read;
    ASSERT_EQ(ReadWholeFile(file, 0, read), ReadOutcome::Ok);
    EXPECT_EQ(read, second);
    EXPECT_EQ(FileSizeAt(file), std::optional<std::uint64_t>(second.size()));
    EXPECT_EQ(EntryKindOf(file), EntryKind::Regular);
    std::vector<fs::path> names;
    ForEachNameIn(folder, [&](const fs::path& name) { names.push_back(name); });
    EXPECT_EQ(names, std::vector<fs::path>{fs::path("secret.bin")}) << "no temporary file is left";
    EXPECT_TRUE(SameEntry(file, folder / "." / "secret.bin"));
    EXPECT_FALSE(SameEntry(file, folder));
    EXPECT_TRUE(FreeBytesAt(folder).has_value());

    const fs::path renamed = folder / "renamed.bin";
    EXPECT_FALSE(RenameReplacing(file, renamed));
    EXPECT_EQ(EntryKindOf(file), EntryKind::Missing);
    EXPECT_FALSE(RemoveFileAt(folder)) << "never a folder";
    EXPECT_TRUE(RemoveFileAt(renamed));
    EXPECT_EQ(EntryKindOf(renamed), EntryKind::Missing);
    EXPECT_EQ(EntryKindOf(folder), EntryKind::Folder);
}

TEST_F(WholeFileTest, ReadsEveryByteAndKeepsSpareCapacity) {
    const ByteBuffer bytes = Pattern(100000);
    WriteFile(Path("small.bin"), bytes);
    ByteBuffer out;
    ASSERT_EQ(ReadWholeFile(Path("small.bin"), 48, out), ReadOutcome::Ok);
    EXPECT_EQ(out, bytes);
    EXPECT_GE(out.capacity(), out.size() + 48);
}

#ifndef _WIN32
// What is not a regular file is refused at once: a pipe would block the window until
// a writer came, /dev/zero would fill memory. (Windows has neither in its file system.)
TEST_F(WholeFileTest, OnlyRegularFilesAreRead) {
    ASSERT_EQ(::mkfifo(Path("pipe").c_str(), 0600), 0);
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", Path("sock").c_str());
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    for (const fs::path& path : {Path("pipe"), Path("sock"), fs::path("/dev/zero"),
                                 fs::path("/dev/urandom"), NativePath(dir.path()),
                                 Path("missing"), fs::path()}) {
        ByteBuffer out;
        EXPECT_EQ(ReadWholeFile(path, 0, out), ReadOutcome::Unreadable) << path;
        EXPECT_TRUE(out.empty()) << path;
    }
    ::close(sock);
}
#endif  // _WIN32

TEST_F(WholeFileTest, AFailingDeviceIsReported) {
    const ByteBuffer bytes = Pattern(3 << 20);
    for (const qint64 limit : {qint64(0), qint64(1), qint64(1 << 20), qint64((3 << 20) - 1)}) {
        FailingDevice device(limit);
        EXPECT_FALSE(WriteAll(device, bytes)) << limit;
        EXPECT_EQ(device.taken(), limit);
    }
    FailingDevice roomy(qint64(3) << 20);
    EXPECT_TRUE(WriteAll(roomy, bytes));
}

// The helper thread writes owned buffers and borrowed views in the order queued, and a
// failed write shows at Drain.
TEST_F(WholeFileTest, ABackgroundWriterKeepsOrderAndReportsAFailure) {
    const ByteBuffer bytes = Pattern(10 << 20);
    const auto part = [&](std::size_t from, std::size_t to) {
        return std::span<const std::uint8_t>(bytes.data() + from, to - from);
    };
    QBuffer sink;
    sink.open(QIODevice::WriteOnly);
    {
        BackgroundWriter writer(sink, BackgroundWriter::Content::Plain);
        for (std::size_t at = 0; at < bytes.size(); at += 2 << 20) {
            ByteBuffer owned = writer.Spare();
            owned.assign(bytes.begin() + at, bytes.begin() + at + (1 << 20));
            writer.Write(std::move(owned));
            writer.WriteView(part(at + (1 << 20), at + (2 << 20)));
        }
        EXPECT_TRUE(writer.Drain());
    }
    EXPECT_EQ(ByteBuffer(sink.data().begin(), sink.data().end()), bytes);

    FailingDevice device(3 << 20);
    BackgroundWriter writer(device, BackgroundWriter::Content::Enciphered);
    for (std::size_t at = 0; at < bytes.size(); at += 2 << 20) writer.WriteView(part(at, at + (2 << 20)));
    EXPECT_FALSE(writer.Drain());
    EXPECT_EQ(device.taken(), 3 << 20);
}

#ifdef __linux__
// A big file is synced as it grows. A sync that the system refuses fails the writer, as
// the final sync would not hear of it again; a pipe refuses every sync.
TEST_F(WholeFileTest, ABackgroundWriterFailsWhenAnEarlySyncFails) {
    ASSERT_GT(EarlySyncInterval(), 0u);
    const ByteBuffer piece = Pattern(1 << 20);
    const std::size_t pieces = EarlySyncInterval() / piece.size() + 4;
    const auto writeAll = [&](QFile& file) {
        BackgroundWriter writer(file, BackgroundWriter::Content::Enciphered);
        for (std::size_t i = 0; i < pieces; ++i) writer.WriteView(piece);
        return writer.Drain();
    };

    QFile regular(QtPath(Path("big.bin")));
    ASSERT_TRUE(regular.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    EXPECT_TRUE(writeAll(regular));
    EXPECT_EQ(regular.size(), static_cast<qint64>(pieces * piece.size()));

    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    std::optional<QFile> pipe(std::in_place);
    ASSERT_TRUE(pipe->open(ends[1], QIODevice::WriteOnly | QIODevice::Unbuffered,
                           QFileDevice::AutoCloseHandle));
    std::thread reader([&] {
        char buffer[1 << 16];
        while (::read(ends[0], buffer, sizeof buffer) > 0) {
        }
    });
    EXPECT_FALSE(writeAll(*pipe));
    pipe.reset();  // the pipe's end closes: the reader ends
    reader.join();
    ::close(ends[0]);
}
#endif  // __linux__

// A destination is replaced whole or not at all, whatever the length or the bytes of
// its name, and nothing but a regular file is ever replaced.
#ifndef _WIN32
// Names as the bytes that Linux keeps (GBK bytes that are no UTF-8, 255 bytes) and
// /dev/null: Windows names files in UTF-16 and has no such device.
TEST_F(WholeFileTest, SafeWritesReplaceWholeOrNotAtAll) {
    const ByteBuffer oldBytes = Pattern(1000), newBytes = Pattern(5000);
    struct Case {
        const char* what;
        fs::path path;
    };
    const std::string longCjk = [] {
        std::string name;
        for (int i = 0; i < 83; ++i) name += "文";  // 249 bytes
        return name;
    }();
    const Case cases[] = {
        {"plain", Path("a.bin")},
        {"249-byte name", Path(longCjk)},
        {"255-byte name", Path(std::string(255, 'n'))},
        {"GBK bytes, not UTF-8", Path("\xB0\xA1\xB0\xA2.bin")},
    };
    for (const Case& c : cases) {
        WriteFile(c.path, oldBytes);
        ASSERT_TRUE(WriteWholeFile(c.path, newBytes)) << c.what;
        EXPECT_EQ(Contents(c.path), newBytes) << c.what;
        ASSERT_TRUE(WriteWholeFile(c.path, ByteBuffer())) << c.what;
        EXPECT_TRUE(Contents(c.path).empty()) << c.what;
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(),
              4) << "no temporary file is left behind";

    // A folder in the way, and a path under a plain file: refused, nothing changes.
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder"));
    EXPECT_FALSE(WriteWholeFile(Path("folder"), newBytes));
    EXPECT_TRUE(fs::is_directory(Path("folder")));
    EXPECT_FALSE(WriteWholeFile(Path("a.bin") / "inside", newBytes));
    EXPECT_FALSE(WriteWholeFile(fs::path("/dev/null"), newBytes));

    // A writer dropped before its commit leaves the destination as it was.
    WriteFile(Path("kept.bin"), oldBytes);
    {
        SafeFile file;
        ASSERT_TRUE(file.Open(Path("kept.bin")));
        ASSERT_TRUE(WriteAll(file.device(), newBytes));
    }
    EXPECT_EQ(Contents(Path("kept.bin")), oldBytes);
}

// Until its commit a file being written has no name in any folder, whatever the
// destination's name: killed before then, the program leaves none of its bytes behind.
// Windows has no unnamed files: there the name is remembered and removed instead.
TEST_F(WholeFileTest, AFileBeingWrittenHasNoNameUntilItsCommit) {
    const fs::path names[] = {Path("a.bin"), Path(std::string(250, 'n')),
                              Path("\xB0\xA1\xB0\xA2.bin")};
    for (const fs::path& path : names) {
        SafeFile file;
        ASSERT_TRUE(file.Open(path)) << path;
        ASSERT_TRUE(WriteAll(file.device(), Pattern(1000))) << path;
        EXPECT_TRUE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty())
            << path;
        ASSERT_TRUE(file.Commit()) << path;
        EXPECT_EQ(Contents(path), Pattern(1000)) << path;
        fs::remove(path);
    }
}
#endif  // _WIN32

#ifndef _WIN32
// The permission bits of a written file: what the umask allows a new file, a replaced
// file's own within that and never more (another user's 0666 stays no invitation), the
// owner's alone for FileAccess::OwnerOnly. The same for each writer: the system's safe
// writer (a short name), our own temporary file (a long name), and a held file placed.
TEST_F(WholeFileTest, AWrittenFileNeverGetsMoreBitsThanTheUmaskAllows) {
    struct Case {
        const char* what;
        mode_t umask;
        int before;  // the bits of the file replaced; -1: none there
        FileAccess access;
        mode_t after;
    };
    const Case cases[] = {
        {"new, umask 022", 022, -1, FileAccess::AsCreated, 0644},
        {"new, umask 077", 077, -1, FileAccess::AsCreated, 0600},
        {"replacing 0666, umask 022", 022, 0666, FileAccess::AsCreated, 0644},
        {"replacing 0666, umask 077", 077, 0666, FileAccess::AsCreated, 0600},
        {"replacing 0600, umask 022", 022, 0600, FileAccess::AsCreated, 0600},
        {"replacing 0640, umask 022", 022, 0640, FileAccess::AsCreated, 0640},
        {"replacing 0751, umask 027", 027, 0751, FileAccess::AsCreated, 0750},
        {"replacing 0444, umask 022", 022, 0444, FileAccess::AsCreated, 0444},
        {"owner only, replacing 0666", 0, 0666, FileAccess::OwnerOnly, 0600},
        {"owner only, new, umask 0", 0, -1, FileAccess::OwnerOnly, 0600},
    };
    const mode_t saved = ::umask(0);
    const fs::path names[] = {Path("short.bin"), Path(std::string(250, 'n'))};
    for (const Case& c : cases) {
        for (const fs::path& path : names) {
            for (const bool held : {false, true}) {
                if (held && c.access != FileAccess::AsCreated) continue;
                const std::string what = std::string(c.what) + (held ? ", held" : "") + ", " +
                                         std::to_string(path.filename().native().size()) + "-byte name";
                fs::remove(path);
                if (c.before >= 0) {
                    WriteFile(path, Pattern(10));
                    ASSERT_EQ(::chmod(path.c_str(), static_cast<mode_t>(c.before)), 0);
                }
                ::umask(c.umask);
                if (held) {
                    HeldFile file;
                    ASSERT_TRUE(file.Open(NativePath(dir.path()))) << what;
                    ASSERT_TRUE(WriteAll(file.device(), Pattern(100))) << what;
                    EXPECT_EQ(file.Place(path, [](std::uint64_t) { return true; }),
                              HeldFile::Placed::Done)
                        << what;
                } else {
                    EXPECT_TRUE(WriteWholeFile(path, Pattern(100), c.access)) << what;
                }
                ::umask(0);
                struct stat info{};
                ASSERT_EQ(::stat(path.c_str(), &info), 0) << what;
                EXPECT_EQ(info.st_mode & 07777, c.after) << what;
                EXPECT_EQ(Contents(path), Pattern(100)) << what;
            }
        }
    }
    ::umask(saved);
}

// Existing::Keep makes a new name or nothing: a file, a link to a file, a link that
// leads nowhere all stay as they are.
TEST_F(WholeFileTest, ANewFileOnlyNeverReplacesOrWritesThroughAnything) {
    WriteFile(Path("there.bin"), Pattern(10));
    fs::create_symlink(Path("there.bin"), Path("link.bin"));
    fs::create_symlink(Path("nowhere.bin"), Path("dangling.bin"));
    for (const char* name : {"there.bin", "link.bin", "dangling.bin"}) {
        EXPECT_FALSE(WriteWholeFile(Path(name), Pattern(100), FileAccess::OwnerOnly, Existing::Keep))
            << name;
    }
    EXPECT_EQ(Contents(Path("there.bin")), Pattern(10));
    EXPECT_FALSE(fs::exists(fs::symlink_status(Path("nowhere.bin"))));
    EXPECT_TRUE(WriteWholeFile(Path("new.bin"), Pattern(100), FileAccess::OwnerOnly, Existing::Keep));
    EXPECT_EQ(Contents(Path("new.bin")), Pattern(100));
    const std::vector<std::string> left = {"dangling.bin", "link.bin", "new.bin", "there.bin"};
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(NativePath(dir.path())))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, left);
}
#endif  // _WIN32

#ifdef __linux__
// A held file placed into a bind mount of its own file system: the kernel gives no name
// across mounts (EXDEV), so the content is copied, whole, and nothing is left behind.
TEST_F(WholeFileTest, AHeldFileIsPlacedThroughABindMount) {
    const fs::path source = Path("source");
    const fs::path mounted = Path("mounted");
    fs::create_directories(source / "results");
    fs::create_directories(mounted);
    if (::mount(source.c_str(), mounted.c_str(), nullptr, MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "no bind mount can be made here: " << std::strerror(errno);
    struct Unmount {
        fs::path point;
        ~Unmount() { ::umount2(point.c_str(), MNT_DETACH); }
    } unmount{mounted};
    for (const char* name : {"new.bin", "existing.bin"}) {
        if (std::string(name) == "existing.bin") WriteFile(mounted / name, Pattern(10));
        HeldFile file;
        ASSERT_TRUE(file.Open(source / "results")) << name;
        ASSERT_TRUE(WriteAll(file.device(), Pattern(300000))) << name;
        std::uint64_t counted = 0;
        EXPECT_EQ(file.Place(mounted / name,
                             [&](std::uint64_t bytes) {
                                 counted += bytes;
                                 return true;
                             }),
                  HeldFile::Placed::Done)
            << name;
        EXPECT_EQ(counted, 300000u) << name;
        EXPECT_EQ(Contents(source / name), Pattern(300000)) << name;
        EXPECT_TRUE(fs::is_empty(source / "results")) << name;
    }
}
#endif

#ifdef __linux__
// Where a temporary file must carry a name, that name goes however the program ends,
// short of SIGKILL: a child remembers a file, then ends in each of these ways.
TEST_F(WholeFileTest, ARememberedTemporaryNameGoesAtEveryEnd) {
    struct Case {
        const char* what;
        void (*end)();
        int signal;  // that ends the child; 0: it exits with status 0
    };
    const Case cases[] = {
        {"SIGINT", [] { ::raise(SIGINT); }, SIGINT},
        {"SIGTERM", [] { ::raise(SIGTERM); }, SIGTERM},
        {"SIGHUP", [] { ::raise(SIGHUP); }, SIGHUP},
        {"an exception no one catches", [] { std::terminate(); }, SIGABRT},
        {"exit", [] { std::exit(0); }, 0},
    };
    const fs::path path = Path(".lanxiu-00000000.tmp");
    for (const Case& c : cases) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (const int s : {SIGINT, SIGTERM, SIGHUP}) ::signal(s, SIG_DFL);
            RemoveTemporaryNamesAtEnd();
            TemporaryName name;
            if (!name.Remember(path)) ::_exit(3);
            WriteFile(path, Pattern(10));
            if (!fs::exists(path)) ::_exit(4);
            c.end();
            ::_exit(5);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        if (c.signal != 0)
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << c.what;
        else
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.what;
        EXPECT_FALSE(fs::exists(path)) << c.what;
    }
    // A name forgotten (the file has its final name) stays.
    WriteFile(path, Pattern(10));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        RemoveTemporaryNamesAtEnd();
        TemporaryName name;
        if (!name.Remember(path)) ::_exit(3);
        name.Forget();
        std::exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(fs::exists(path));
}
#endif  // __linux__

}  // namespace
}  // namespace lanxiu
