#pragma once
// The payload's DataDigest, worked out on a helper thread beside the ciphers and the disk
// instead of after them: the only thread of the container's streams (container.cpp).
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <span>
#include <thread>

#include "runtime/data_protection.h"
#include "runtime/types.h"

namespace lanxiu {

// DataDigest of the pieces shown to it, in order. A shown piece must stay unchanged until
// the helper is past it (WaitFor) or until Finish; pieces that follow each other in
// memory are hashed in one call. Where the system gives no thread, or the pieces are few,
// they are hashed on the caller's thread.
class DigestPipe {
public:
    DigestPipe() = default;
    DigestPipe(const DigestPipe&) = delete;
    DigestPipe& operator=(const DigestPipe&) = delete;
    ~DigestPipe();

    // Queues a piece and gives its ticket for WaitFor.
    std::uint64_t Show(std::span<const std::uint8_t> piece);
    // Returns once the piece with this ticket, and every one before it, is hashed.
    void WaitFor(std::uint64_t ticket);
    // The digest of every piece shown.
    Text Finish();

private:
    // Below this, a thread costs more than it saves.
    static constexpr std::size_t kThreadAbove = 4u << 20;

    void HashQueuedHere(std::unique_lock<std::mutex>& lock);
    void Run();
    void Stop();

    DataDigester digester_;
    std::deque<std::span<const std::uint8_t>> queue_;
    std::uint64_t queued_ = 0;  // bytes ever queued
    std::uint64_t shown_ = 0;   // tickets given
    std::uint64_t hashed_ = 0;  // tickets hashed
    bool done_ = false;
    bool inline_ = false;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::condition_variable progressed_;
    std::thread worker_;
};

// The blocks of a stream whose bytes the payload's digest must see, used in turn: each
// block, once filled, is shown to the digest's helper thread, and is handed out again
// only when the helper is done with it. A block is made when first used, and no larger
// than the stream needs: a small file costs a small block. (ByteBuffers, wiped when
// dropped: they held plain content.)
class HashedBlocks {
public:
    // Blocks in flight between the ciphers and the digest's helper thread.
    static constexpr std::size_t kInFlight = 3;

    HashedBlocks(std::uint64_t streamSize, std::size_t largestBlock);
    HashedBlocks(const HashedBlocks&) = delete;
    HashedBlocks& operator=(const HashedBlocks&) = delete;

    // The next block to fill, of blockSize() bytes.
    std::uint8_t* Next();
    std::size_t blockSize() const { return blockSize_; }
    // The bytes of the block from Next that the digest takes in.
    void Show(std::size_t size);
    DigestPipe& digest() { return digest_; }

private:
    std::size_t blockSize_;
    ByteBuffer blocks_[kInFlight];
    DigestPipe digest_;  // after the blocks that it reads, so that its thread ends first
    std::uint64_t tickets_[kInFlight] = {};
    std::size_t turn_ = 0;
    std::size_t slot_ = 0;
};

}  // namespace lanxiu
