#include "freed_block_probe.h"

#include <execinfo.h>
#include <malloc.h>

#include <atomic>
#include <cstdio>
#include <cstring>

// The C library's own entry points, which the definitions below forward to.
extern "C" void __libc_free(void* block);
extern "C" void* __libc_realloc(void* block, std::size_t size);

namespace lanxiu::test {
namespace {

constexpr std::size_t kTraces = 4;
constexpr int kFrames = 20;

struct Trace {
    std::size_t marker;
    std::size_t size;
    int depth;
    void* frames[kFrames];
};

// Constant-initialised: free runs before any constructor and after every destructor.
std::atomic<bool> gWatching{false};
std::size_t gMarkerCount = 0;
std::uint8_t gMarkers[kMaxMarkers][kMarkerSize];
std::atomic<std::size_t> gHolding[kMaxMarkers];
std::atomic<std::size_t> gTraced{0};
Trace gTraces[kTraces];

// The first marker that the block holds, or kMaxMarkers.
std::size_t MarkerIn(void* block) {
    if (block == nullptr || !gWatching.load(std::memory_order_acquire)) return kMaxMarkers;
    const std::size_t size = malloc_usable_size(block);
    for (std::size_t m = 0; m < gMarkerCount; ++m) {
        if (memmem(block, size, gMarkers[m], kMarkerSize) != nullptr) return m;
    }
    return kMaxMarkers;
}

void Count(std::size_t marker, std::size_t size) {
    gHolding[marker].fetch_add(1);
    const std::size_t slot = gTraced.fetch_add(1);
    if (slot >= kTraces) return;
    Trace& trace = gTraces[slot];
    trace.marker = marker;
    trace.size = size;
    trace.depth = backtrace(trace.frames, kFrames);
}

}  // namespace

FreedBlockWatch::FreedBlockWatch(
    std::span<const std::span<const std::uint8_t, kMarkerSize>> markers) {
    // The unwinder loads on its first use, which allocates: not inside a free.
    void* warmUp[2];
    backtrace(warmUp, 2);
    gMarkerCount = std::min(markers.size(), kMaxMarkers);
    for (std::size_t m = 0; m < gMarkerCount; ++m) {
        std::memcpy(gMarkers[m], markers[m].data(), kMarkerSize);
        gHolding[m] = 0;
    }
    gTraced = 0;
    gWatching.store(true, std::memory_order_release);
}

FreedBlockWatch::~FreedBlockWatch() { Finish(); }

FreedBlocks FreedBlockWatch::Finish() {
    gWatching.store(false, std::memory_order_release);
    FreedBlocks result;
    if (finished_) return result;
    finished_ = true;
    for (std::size_t m = 0; m < gMarkerCount; ++m) result.holding[m] = gHolding[m];
    const std::size_t traced = std::min(gTraced.load(), kTraces);
    for (std::size_t t = 0; t < traced; ++t) {
        const Trace& trace = gTraces[t];
        result.where += "marker " + std::to_string(trace.marker) + " in a block of " +
                        std::to_string(trace.size) + " bytes, freed at:\n";
        char** names = backtrace_symbols(trace.frames, trace.depth);
        for (int f = 0; f < trace.depth; ++f) {
            result.where += "  ";
            result.where += names != nullptr ? names[f] : "?";
            result.where += '\n';
        }
        std::free(names);
    }
    std::memset(gMarkers, 0, sizeof gMarkers);
    return result;
}

}  // namespace lanxiu::test

using lanxiu::test::kMaxMarkers;

extern "C" void free(void* block) {
    const std::size_t marker = lanxiu::test::MarkerIn(block);
    if (marker != kMaxMarkers) lanxiu::test::Count(marker, malloc_usable_size(block));
    __libc_free(block);
}

// Whether the old block held a marker can be told only before the call; it counts when
// the block was given up: moved, or freed by a size of zero.
extern "C" void* realloc(void* block, std::size_t size) {
    const std::size_t marker = lanxiu::test::MarkerIn(block);
    const std::size_t oldSize = marker != kMaxMarkers ? malloc_usable_size(block) : 0;
    void* moved = __libc_realloc(block, size);
    const bool givenUp = moved != block && (moved != nullptr || size == 0);
    if (marker != kMaxMarkers && givenUp) lanxiu::test::Count(marker, oldSize);
    return moved;
}
