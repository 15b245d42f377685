#pragma once
// How far a long file operation has come, written by the thread that does the work and
// read by the one that shows it (a window's timer, lanxiu-file's progress line); and
// whether the onlooker asked the work to stop.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <utility>

namespace lanxiu {

class WorkProgress {
public:
    // Starts a new count of `total` units (bytes read, processed and written, weighted
    // as the working code chooses). Called by the working thread before it begins.
    // done: units already counted, by an earlier step of the same command.
    void Start(std::uint64_t total, std::uint64_t done = 0) {
        done_.store(done, std::memory_order_relaxed);
        total_.store(total, std::memory_order_relaxed);
    }
    void Advance(std::uint64_t units) {
        done_.fetch_add(units, std::memory_order_relaxed);
        if (onAdvance_) onAdvance_();
    }

    // Asked from any thread; the work looks at it between its blocks and ends without
    // committing anything. A stop lasts for the rest of the work: Start keeps it.
    void RequestStop() { stop_.store(true, std::memory_order_relaxed); }
    bool StopRequested() const { return stop_.load(std::memory_order_relaxed); }

    // Called on the working thread after every advance. Set before the work starts,
    // never while it runs: a test holds the work there, part-way, on a latch.
    void OnAdvance(std::function<void()> observer) { onAdvance_ = std::move(observer); }

    std::uint64_t Total() const { return total_.load(std::memory_order_relaxed); }
    std::uint64_t Done() const { return done_.load(std::memory_order_relaxed); }
    // The units of the count not yet done.
    std::uint64_t Remaining() const {
        const std::uint64_t total = Total();
        return total - std::min(Done(), total);
    }

    // 0 to 100: 0 until the work has started, 100 only when every unit is done.
    int Percent() const {
        const std::uint64_t total = total_.load(std::memory_order_relaxed);
        if (total == 0) return 0;
        const std::uint64_t done = std::min(done_.load(std::memory_order_relaxed), total);
        return static_cast<int>(done * 100 / total);
    }

private:
    std::atomic<std::uint64_t> total_{0};
    std::atomic<std::uint64_t> done_{0};
    std::atomic<bool> stop_{false};
    std::function<void()> onAdvance_;
};

// Advances `progress` where there is one: the logic runs with or without an onlooker.
inline void Advance(WorkProgress* progress, std::uint64_t units) {
    if (progress) progress->Advance(units);
}

// The units of a count of `units` that `part` of `whole` bytes have earned, rounded
// down (part at most whole); all of them when whole is 0.
inline std::uint64_t ShareOf(std::uint64_t units, std::uint64_t part, std::uint64_t whole) {
    if (whole == 0) return units;
    // units * part passes 64 bits for files past 16 GiB; the quotient never does.
    return static_cast<std::uint64_t>(static_cast<unsigned __int128>(units) * part / whole);
}

// Whether the work should stop at this block: never without an onlooker.
inline bool StopRequested(const WorkProgress* progress) {
    return progress != nullptr && progress->StopRequested();
}

}  // namespace lanxiu
