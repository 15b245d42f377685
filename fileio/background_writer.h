#pragma once
// Writes to a file on a helper thread, so that copying the bytes into the system's file
// cache (a large share of the time of a big file on some machines) runs on the second
// core while the caller enciphers the next ones.
//
//   BackgroundWriter writer(file.device(), BackgroundWriter::Content::Plain);
//   ByteBuffer block = writer.Spare();   // a buffer to fill (resize it)
//   ... fill block ...
//   writer.Write(std::move(block));      // queued; written in order
//   if (!writer.Drain()) ...             // everything written? (then the device is free)
//
// Between Drains the device belongs to the helper; the caller touches it (a seek, a
// sync) only after Drain. Buffers of plain content are wiped once written. A writer
// dropped before its Drain skips what is still queued.
//
// A big file is also synced in the background as it grows (EarlySyncInterval), so that
// the caller's final sync finds little left to flush. A failed early sync fails the
// writer: the system reports a write error to one sync only, so the final sync could
// otherwise succeed on a file that the disk did not take.
#include <QIODevice>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "runtime/types.h"

namespace lanxiu {

class BackgroundWriter {
public:
    // Plain: the bytes are a user's content, wiped from the buffers once written.
    enum class Content { Plain, Enciphered };
    BackgroundWriter(QIODevice& device, Content content);
    ~BackgroundWriter();
    BackgroundWriter(const BackgroundWriter&) = delete;
    BackgroundWriter& operator=(const BackgroundWriter&) = delete;

    // A buffer to fill, of any size: reused from an earlier write where one is free.
    // Waits while kInFlight writes are queued, which bounds the memory to a few buffers.
    ByteBuffer Spare();
    // Queues the buffer's bytes for writing after those queued before.
    void Write(ByteBuffer&& buffer);
    // Queues bytes that the caller keeps unchanged until Drain returns.
    void WriteView(std::span<const std::uint8_t> bytes);
    // Waits until every queued byte is written and no early sync is under way; false if
    // any write or early sync failed (later writes are then skipped).
    [[nodiscard]] bool Drain();

private:
    static constexpr std::size_t kInFlight = 3;

    struct Item {
        ByteBuffer owned;
        std::span<const std::uint8_t> view;  // owned's bytes, or the caller's
    };

    void Queue(Item item);
    void Run();
    // Writes an item's bytes (none when skip), wiping plain content; false when a write
    // failed. Needs no lock: the device is the helper's.
    bool WriteOut(Item& item, bool skip);
    // Keeps an item's buffer for Spare; under the lock.
    void Recycle(Item& item);
    // Counts written bytes and asks for an early sync once enough have gathered; under
    // the lock.
    void CountWritten(std::size_t size);
    void SyncEarly();

    QIODevice& device_;
    const Content content_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Item> queue_;
    std::vector<ByteBuffer> spare_;
    bool writing_ = false;  // the helper holds a buffer
    bool failed_ = false;
    bool stopping_ = false;
    bool inline_ = false;   // no thread could be had: writes happen in Write
    int syncFd_ = -1;       // the file to sync early; -1: none
    std::uint64_t unsynced_ = 0;  // bytes written since the last early sync began
    bool syncDue_ = false;
    bool syncing_ = false;
    std::thread worker_;
    std::thread syncer_;  // started with the first early sync
};

}  // namespace lanxiu
