// The user's content and the password never stay behind in freed memory: every buffer
// that held them is wiped before it goes back to the heap, in the file page's encrypt and
// decrypt (through the real window) and in lanxiu-file's streamed ones. The content is
// a marker repeated, the password another; both are made when the test runs, and the
// test keeps its own copies off the heap (or in a Secret), so that a marker in a freed
// block can only have come from the program.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QLabel>
#include <array>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>

#include "filecrypt/container.h"
#include "freed_block_probe.h"
#include "fileio/whole_file.h"
#include "runtime/secret.h"
#include "window_fixture.h"

namespace lanxiu {
namespace {

using test::FreedBlocks;
using test::FreedBlockWatch;
using test::kMarkerSize;

using Marker = std::array<std::uint8_t, kMarkerSize>;

// Cheap key derivation for the containers that a test prepares itself.
constexpr int kCheapLevel = 0;

// Past two of the streams' 4 MiB blocks and into a third, and not a whole number of the
// cipher stream's 64 KiB chunks: every kind of block is filled at least once.
constexpr std::size_t kContentSize = (9u << 20) + 77;

Marker RandomMarker(const char* alphabet) {
    std::random_device random;
    const std::size_t letters = std::strlen(alphabet);
    Marker marker;
    for (auto& byte : marker) byte = static_cast<std::uint8_t>(alphabet[random() % letters]);
    return marker;
}

// Writes or compares the content (the marker repeated) through a buffer on the stack.
bool WriteContent(const std::filesystem::path& path, const Marker& marker) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return false;
    std::uint8_t piece[64 * 1024];
    for (std::size_t i = 0; i < sizeof piece; ++i) piece[i] = marker[i % kMarkerSize];
    bool written = true;
    for (std::size_t done = 0; written && done < kContentSize;) {
        const std::size_t take = std::min(sizeof piece, kContentSize - done);
        written = ::write(fd, piece, take) == static_cast<ssize_t>(take);
        done += take;
    }
    WipeMemory(piece, sizeof piece);
    return ::close(fd) == 0 && written;
}

bool HoldsContent(const std::filesystem::path& path, const Marker& marker) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return false;
    std::uint8_t piece[64 * 1024];
    std::size_t done = 0;
    bool same = true;
    for (ssize_t got; same && (got = ::read(fd, piece, sizeof piece)) > 0;) {
        for (ssize_t i = 0; same && i < got; ++i) same = piece[i] == marker[(done + i) % kMarkerSize];
        done += static_cast<std::size_t>(got);
    }
    WipeMemory(piece, sizeof piece);
    ::close(fd);
    return same && done == kContentSize;
}

class PlaintextWipeTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        ASSERT_TRUE(WriteContent(At("plain.bin"), content_));
        password_.Assign(std::string_view(reinterpret_cast<const char*>(passwordMarker_.data()),
                                          kMarkerSize));
    }

    std::filesystem::path At(const char* name) const { return NativePath(dir.filePath(name)); }
    QString PasswordText() const {
        return QString::fromLatin1(reinterpret_cast<const char*>(passwordMarker_.data()),
                                   kMarkerSize);
    }
    // A click on one of the file page's buttons with input chosen and output confirmed;
    // the status text that it ends with.
    QString Click(QWidget* button, const char* input, const char* output) {
        window->文件名编辑框->setText(dir.filePath(input));
        window->密码编辑框->setText(PasswordText());
        window->密码编辑框1->setText(PasswordText());
        desktop.saveAnswers.push_back(dir.filePath(output));
        QTest::mouseClick(button, Qt::LeftButton);
        return window->状态栏->text();
    }

    // What a step left in freed memory: the content's marker, then the password's.
    FreedBlocks Watch(const std::function<void()>& step) {
        const std::span<const std::uint8_t, kMarkerSize> markers[] = {content_, passwordMarker_};
        FreedBlockWatch watch(markers);
        step();
        return watch.Finish();
    }

    const Marker content_ = RandomMarker("0123456789abcdefghijklmnopqrstuvwxyz");
    const Marker passwordMarker_ = RandomMarker("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    Secret password_;
};

// The probe itself: a block that still holds a marker is seen however it is given back,
// and the program's buffer type gives none back.
TEST_F(PlaintextWipeTest, FreedBlocksHoldingAMarkerAreSeen) {
    const auto filled = [&](std::size_t size) {
        auto* block = static_cast<std::uint8_t*>(std::malloc(size));
        for (std::size_t i = 0; i < size; ++i) block[i] = content_[i % kMarkerSize];
        // The compiler may not drop a block that is filled and freed unread.
        asm volatile("" : : "r"(block) : "memory");
        return block;
    };
    struct Case {
        const char* name;
        std::function<void()> step;
        std::size_t expected;
    };
    const std::vector<Case> cases = {
        {"a small block freed", [&] { std::free(filled(100)); }, 1},
        // Large enough that the C library maps it alone and unmaps it on free.
        {"a large block freed", [&] { std::free(filled(16u << 20)); }, 1},
        {"a block that realloc moves",
         [&] {
             void* block = filled(64);
             void* other = std::malloc(64);  // so that the block cannot grow where it lies
             const auto was = reinterpret_cast<std::uintptr_t>(block);
             void* moved = std::realloc(block, 1 << 20);
             if (reinterpret_cast<std::uintptr_t>(moved) == was) moved = std::realloc(moved, 64u << 20);
             WipeMemory(moved, 64);
             std::free(moved);
             std::free(other);
         },
         1},
        // The block that it outgrew, and the last one.
        {"a std::vector that grows and is dropped",
         [&] {
             std::vector<std::uint8_t> grown(content_.begin(), content_.end());
             grown.resize(1 << 20);
         },
         2},
        {"a ByteBuffer that grows and is dropped",
         [&] {
             ByteBuffer grown(content_.begin(), content_.end());
             for (int i = 0; i < 20; ++i) grown.insert(grown.end(), content_.begin(), content_.end());
             grown.resize(1 << 20);
         },
         0},
    };
    for (const Case& c : cases) {
        const FreedBlocks freed = Watch(c.step);
        EXPECT_EQ(freed.holding[0], c.expected) << c.name << "\n" << freed.where;
    }
}

TEST_F(PlaintextWipeTest, NoStepLeavesContentOrPasswordInFreedMemory) {
    // The containers that the decrypt steps read, written before anything is watched.
    ASSERT_EQ(EncryptFileToContainer(At("plain.bin"), At("ready.lx"), password_.text(), kCheapLevel),
              FileOutcome::Done);
    struct Case {
        const char* name;
        std::function<void()> step;
        const char* restored;  // the file that must hold the content afterwards, if any
    };
    const std::vector<Case> cases = {
        {"the window's encrypt",
         [&] {
             EXPECT_EQ(Click(window->加密, "plain.bin", "window.lx"),
                       QStringLiteral("加密：创建加密文件成功！"));
         },
         nullptr},
        {"the window's decrypt",
         [&] {
             EXPECT_EQ(Click(window->解密, "ready.lx", "window.out"),
                       QStringLiteral("解密：创建解密文件成功！"));
         },
         "window.out"},
        {"lanxiu-file's encrypt",
         [&] {
             EXPECT_EQ(EncryptFileToContainer(At("plain.bin"), At("cli.lx"), password_.text(),
                                              kCheapLevel),
                       FileOutcome::Done);
         },
         nullptr},
        {"lanxiu-file's decrypt",
         [&] {
             EXPECT_EQ(DecryptContainerToFile(At("ready.lx"), At("cli.out"), password_.text()),
                       FileOutcome::Done);
         },
         "cli.out"},
    };
    for (const Case& c : cases) {
        const FreedBlocks freed = Watch(c.step);
        EXPECT_EQ(freed.holding[0], 0u) << c.name << ": content\n" << freed.where;
        EXPECT_EQ(freed.holding[1], 0u) << c.name << ": password\n" << freed.where;
        if (c.restored != nullptr) {
            EXPECT_TRUE(HoldsContent(At(c.restored), content_)) << c.name;
        }
    }
}

}  // namespace
}  // namespace lanxiu
