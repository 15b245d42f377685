// Files past 4 GiB, where any 32-bit length or offset would wrap: through the encrypt
// and both decrypts that ship, lanxiu-file's and the file page's (a held file, then
// placed). The input is sparse, so it costs no disk; the container and the restored
// file do.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "crypto_test_support.h"
#include "filecrypt/file_flow.h"
#include "fileio/whole_file.h"

namespace fs = std::filesystem;

namespace lanxiu {
namespace {

constexpr std::uint64_t kSize = (std::uint64_t{5} << 30) + 3;
// Marks at both ends and across the 4 GiB boundary; zeros elsewhere.
constexpr std::uint64_t kMarks[] = {0, (std::uint64_t{1} << 32) - 3, kSize - 7};
constexpr char kMark[] = "mark!";  // 5 bytes

void WriteSparseInput(const fs::path& path) {
    std::ofstream out(path, std::ios::binary);
    for (const std::uint64_t at : kMarks) {
        out.seekp(static_cast<std::streamoff>(at));
        out.write(kMark, 5);
    }
    out.seekp(static_cast<std::streamoff>(kSize - 1));
    out.put(kMark[4]);  // the last mark ends 2 bytes early; this sets the size
}

// Whether the file holds exactly what WriteSparseInput wrote.
bool HoldsTheInput(const fs::path& path) {
    if (fs::file_size(path) != kSize) return false;
    std::vector<char> expected(4u << 20);
    std::vector<char> block(expected.size());
    std::ifstream in(path, std::ios::binary);
    for (std::uint64_t at = 0; at < kSize; at += block.size()) {
        const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), kSize - at));
        if (!in.read(block.data(), static_cast<std::streamsize>(size))) return false;
        std::memset(expected.data(), 0, size);
        for (const std::uint64_t mark : kMarks) {
            for (std::uint64_t i = 0; i < 5; ++i) {
                if (mark + i >= at && mark + i < at + size) expected[mark + i - at] = kMark[i];
            }
        }
        if (at + size == kSize) expected[size - 1] = kMark[4];
        if (std::memcmp(block.data(), expected.data(), size) != 0) return false;
    }
    return true;
}

TEST(LargeFile, FivePlusGibibytesRoundTripBothWays) {
    test::TempDir dir;
    const fs::path input = dir.path() / "in.bin";
    const fs::path container = dir.path() / "in.bin.lx";
    const fs::path restored = dir.path() / "out.bin";
    WriteSparseInput(input);
    ASSERT_TRUE(HoldsTheInput(input));

    ASSERT_EQ(EncryptToContainer(input, container, "pw", OutputRule::RefuseInput), FileOutcome::Done);
    EXPECT_GT(fs::file_size(container), kSize);

    // lanxiu-file's way: straight to the output.
    WorkProgress progress;
    ASSERT_EQ(DecryptContainer(container, restored, "pw", OutputRule::RefuseInput, &progress),
              FileOutcome::Done);
    EXPECT_EQ(progress.Percent(), 100);
    EXPECT_TRUE(HoldsTheInput(restored));
    fs::remove(restored);

    // The file page's way: into a held file in its result folder before the save dialog,
    // then given the chosen name.
    const fs::path results = dir.path() / "results";
    HeldFile held;
    WorkProgress page;
    ASSERT_EQ(DecipherToHeldFile(container, "pw", results, held, &page), FileOutcome::Done);
    EXPECT_EQ(held.size(), kSize);
    ASSERT_EQ(PlaceRestoredFile(held, container, restored, OutputRule::MayReplaceInput, &page),
              FileOutcome::Done);
    EXPECT_EQ(page.Percent(), 100);
    EXPECT_TRUE(HoldsTheInput(restored));
    EXPECT_TRUE(fs::is_empty(results)) << "the held file is gone once placed";
}

}  // namespace
}  // namespace lanxiu
