#pragma once
// Looks into heap blocks as they go back to the C library. A test program that links
// freed_block_probe.cpp defines free and realloc in front of the C library's, so every
// block that the program gives up (free, operator delete, Qt's and OpenSSL's frees, a
// realloc that moves) passes here first, also the large ones that the C library hands
// straight back to the kernel. While a watch is on, each such block is searched for the
// watch's markers, and the blocks that still held one are counted.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace lanxiu::test {

inline constexpr std::size_t kMarkerSize = 16;
inline constexpr std::size_t kMaxMarkers = 2;

// Freed blocks that held each marker, and where the first few were freed.
struct FreedBlocks {
    std::size_t holding[kMaxMarkers] = {};
    std::string where;  // sizes and call stacks, for a failure message
};

// Watches from construction to Finish (or destruction). The markers are copied into
// static storage, so that the watch itself leaves no copy on the heap. One watch at a
// time.
class FreedBlockWatch {
public:
    explicit FreedBlockWatch(std::span<const std::span<const std::uint8_t, kMarkerSize>> markers);
    ~FreedBlockWatch();
    FreedBlockWatch(const FreedBlockWatch&) = delete;
    FreedBlockWatch& operator=(const FreedBlockWatch&) = delete;

    FreedBlocks Finish();

private:
    bool finished_ = false;
};

}  // namespace lanxiu::test
