#include "fileio/background_writer.h"

#include <QFileDevice>
#include <system_error>

#include "fileio/safe_file.h"
#include "platform/native_files.h"
#include "platform/writeback.h"
#include "runtime/wiping_allocator.h"

namespace lanxiu {

BackgroundWriter::BackgroundWriter(QIODevice& device, Content content)
    : device_(device), content_(content) {
    if (const auto* file = qobject_cast<QFileDevice*>(&device); file && EarlySyncInterval() > 0) {
        syncFd_ = file->handle();
    }
    try {
        worker_ = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
        inline_ = true;
    }
}

BackgroundWriter::~BackgroundWriter() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        failed_ = true;  // what is still queued is not wanted any more
    }
    changed_.notify_all();
    if (worker_.joinable()) worker_.join();
    if (syncer_.joinable()) syncer_.join();
}

ByteBuffer BackgroundWriter::Spare() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return queue_.size() + (writing_ ? 1 : 0) < kInFlight; });
    if (spare_.empty()) return {};
    ByteBuffer buffer = std::move(spare_.back());
    spare_.pop_back();
    return buffer;
}

void BackgroundWriter::Write(ByteBuffer&& buffer) {
    Item item{std::move(buffer), {}};
    item.view = item.owned;
    Queue(std::move(item));
}

void BackgroundWriter::WriteView(std::span<const std::uint8_t> bytes) { Queue(Item{{}, bytes}); }

void BackgroundWriter::Queue(Item item) {
    std::unique_lock lock(mutex_);
    if (inline_) {
        failed_ = !WriteOut(item, failed_) || failed_;
        Recycle(item);
        return;
    }
    queue_.push_back(std::move(item));
    changed_.notify_all();
}

bool BackgroundWriter::Drain() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return queue_.empty() && !writing_ && !syncDue_ && !syncing_; });
    return !failed_;
}

bool BackgroundWriter::WriteOut(Item& item, bool skip) {
    const bool written = skip || WriteAll(device_, item.view);
    if (content_ == Content::Plain) WipeMemory(item.owned.data(), item.owned.size());
    return written;
}

void BackgroundWriter::Recycle(Item& item) {
    if (item.owned.capacity() != 0) spare_.push_back(std::move(item.owned));
}

void BackgroundWriter::Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
        if (queue_.empty()) return;  // stopping, and nothing left
        Item item = std::move(queue_.front());
        queue_.pop_front();
        writing_ = true;
        const bool skip = failed_;
        lock.unlock();
        const bool written = WriteOut(item, skip);
        lock.lock();
        failed_ = failed_ || !written;
        writing_ = false;
        if (!skip) CountWritten(item.view.size());
        Recycle(item);
        changed_.notify_all();
    }
}

void BackgroundWriter::CountWritten(std::size_t size) {
    if (syncFd_ < 0) return;
    unsynced_ += size;
    if (unsynced_ < EarlySyncInterval()) return;
    if (!syncer_.joinable()) {
        try {
            syncer_ = std::thread([this] { SyncEarly(); });
        } catch (const std::system_error&) {
            syncFd_ = -1;  // no thread to be had: the final sync does it all
            return;
        }
    }
    syncDue_ = true;
}

void BackgroundWriter::SyncEarly() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return stopping_ || syncDue_; });
        if (stopping_) return;
        syncDue_ = false;
        syncing_ = true;
        unsynced_ = 0;
        lock.unlock();
        const bool synced = SyncToDisk(syncFd_);
        lock.lock();
        failed_ = failed_ || !synced;
        syncing_ = false;
        changed_.notify_all();
    }
}

}  // namespace lanxiu
