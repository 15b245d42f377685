#include "filecrypt/digest_pipe.h"

#include <algorithm>
#include <system_error>

namespace lanxiu {

DigestPipe::~DigestPipe() { Stop(); }

std::uint64_t DigestPipe::Show(std::span<const std::uint8_t> piece) {
    std::unique_lock lock(mutex_);
    if (!piece.empty()) {
        if (!queue_.empty() && queue_.back().data() + queue_.back().size() == piece.data()) {
            queue_.back() = {queue_.back().data(), queue_.back().size() + piece.size()};
        } else {
            queue_.push_back(piece);
        }
        queued_ += piece.size();
    }
    const std::uint64_t ticket = ++shown_;
    if (!worker_.joinable() && !inline_ && queued_ >= kThreadAbove) {
        try {
            worker_ = std::thread([this] { Run(); });
        } catch (const std::system_error&) {
            inline_ = true;  // no thread to be had: hashed here instead
        }
    }
    if (inline_) HashQueuedHere(lock);
    ready_.notify_one();
    return ticket;
}

void DigestPipe::WaitFor(std::uint64_t ticket) {
    std::unique_lock lock(mutex_);
    if (!worker_.joinable()) return HashQueuedHere(lock);
    progressed_.wait(lock, [&] { return hashed_ >= ticket; });
}

Text DigestPipe::Finish() {
    Stop();
    std::unique_lock lock(mutex_);
    HashQueuedHere(lock);
    return digester_.Finish();
}

void DigestPipe::HashQueuedHere(std::unique_lock<std::mutex>&) {
    for (const auto piece : queue_) digester_.Update(piece);
    queue_.clear();
    hashed_ = shown_;
}

void DigestPipe::Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        ready_.wait(lock, [&] { return done_ || !queue_.empty(); });
        if (queue_.empty()) return;  // done, and all hashed
        std::deque<std::span<const std::uint8_t>> taken;
        taken.swap(queue_);
        const std::uint64_t upTo = shown_;
        lock.unlock();
        for (const auto piece : taken) digester_.Update(piece);
        lock.lock();
        hashed_ = upTo;
        progressed_.notify_all();
    }
}

void DigestPipe::Stop() {
    {
        std::lock_guard lock(mutex_);
        done_ = true;
    }
    ready_.notify_one();
    if (worker_.joinable()) worker_.join();
}

HashedBlocks::HashedBlocks(std::uint64_t streamSize, std::size_t largestBlock)
    : blockSize_(static_cast<std::size_t>(std::min<std::uint64_t>(streamSize, largestBlock))) {}

std::uint8_t* HashedBlocks::Next() {
    slot_ = turn_++ % kInFlight;
    if (turn_ > kInFlight) digest_.WaitFor(tickets_[slot_]);
    if (blocks_[slot_].size() != blockSize_) blocks_[slot_].resize(blockSize_);
    return blocks_[slot_].data();
}

void HashedBlocks::Show(std::size_t size) {
    tickets_[slot_] = digest_.Show({blocks_[slot_].data(), size});
}

}  // namespace lanxiu
