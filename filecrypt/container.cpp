#include "filecrypt/container.h"

#include <algorithm>
#include <array>
#include <deque>
#include <functional>
#include <condition_variable>
#include <mutex>
#include <new>
#include <optional>
#include <span>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>

#include "filecrypt/cipher_file_path.h"
#include "fileio/background_writer.h"
#include "fileio/whole_file.h"
#include "runtime/hex.h"

namespace lanxiu {
namespace {

// The build passes each inner key as hex (runtime/hex.h).
constexpr auto kInnerKey1 = DecodeHex(LANXIU_INNER_KEY1_HEX);
constexpr auto kInnerKey2 = DecodeHex(LANXIU_INNER_KEY2_HEX);

// Closes a stream on every way out, exceptions included; a writer that is not
// committed explicitly is discarded.
class StreamGuard {
public:
    explicit StreamGuard(FileNumber file) : file_(file) {}
    StreamGuard(const StreamGuard&) = delete;
    StreamGuard& operator=(const StreamGuard&) = delete;
    ~StreamGuard() {
        if (file_ != 0) DiscardCipherFile(file_);
    }
    // A writer whose key derivation ran out of memory throws std::bad_alloc.
    bool Close() { return CloseCipherFile(std::exchange(file_, 0)) == CipherFileStatus::Intact; }

private:
    FileNumber file_;
};

// DataDigest of the payload, worked out on a helper thread from the pieces shown to
// it, in order, so that hashing runs beside the ciphers and the disk instead of after
// them. A shown piece must stay unchanged until the helper is past it (WaitFor) or
// until Finish; pieces that follow each other in memory are hashed in one call.
class DigestPipe {
public:
    DigestPipe() = default;
    DigestPipe(const DigestPipe&) = delete;
    DigestPipe& operator=(const DigestPipe&) = delete;
    ~DigestPipe() { Stop(); }

    // Queues a piece and gives its ticket for WaitFor.
    std::uint64_t Show(std::span<const std::uint8_t> piece) {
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

    // Returns once the piece with this ticket, and every one before it, is hashed.
    void WaitFor(std::uint64_t ticket) {
        std::unique_lock lock(mutex_);
        if (!worker_.joinable()) return HashQueuedHere(lock);
        progressed_.wait(lock, [&] { return hashed_ >= ticket; });
    }

    // The digest of every piece shown.
    Text Finish() {
        Stop();
        std::unique_lock lock(mutex_);
        HashQueuedHere(lock);
        return digester_.Finish();
    }

private:
    // Below this, a thread costs more than it saves.
    static constexpr std::size_t kThreadAbove = 4u << 20;

    void HashQueuedHere(std::unique_lock<std::mutex>&) {
        for (const auto piece : queue_) digester_.Update(piece);
        queue_.clear();
        hashed_ = shown_;
    }

    void Run() {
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

    void Stop() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        ready_.notify_one();
        if (worker_.joinable()) worker_.join();
    }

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

// Streaming: the bytes that pass through at a time, and the blocks in flight between
// the ciphers and the digest's helper thread.
constexpr std::size_t kStreamBlock = 4u << 20;
constexpr std::size_t kBlocksInFlight = 3;

// The placement's share of the progress: a sixteenth of the deciphering, at least one.
std::uint64_t PlacementUnits(std::uint64_t length) { return length / 16 + 1; }

// The blocks of a stream whose bytes the payload's digest must see, used in turn: each
// block, once filled, is shown to the digest's helper thread, and is handed out again
// only when the helper is done with it. A block is made when first used, and no larger
// than the stream needs: a small file costs a small block. (ByteBuffers, wiped when
// dropped: they held plain content.)
class HashedBlocks {
public:
    explicit HashedBlocks(std::uint64_t streamSize)
        : blockSize_(static_cast<std::size_t>(std::min<std::uint64_t>(streamSize, kStreamBlock))) {}
    HashedBlocks(const HashedBlocks&) = delete;
    HashedBlocks& operator=(const HashedBlocks&) = delete;

    // The next block to fill, of blockSize() bytes.
    std::uint8_t* Next() {
        slot_ = turn_++ % kBlocksInFlight;
        if (turn_ > kBlocksInFlight) digest_.WaitFor(tickets_[slot_]);
        if (blocks_[slot_].size() != blockSize_) blocks_[slot_].resize(blockSize_);
        return blocks_[slot_].data();
    }
    std::size_t blockSize() const { return blockSize_; }
    // The bytes of the block from Next that the digest takes in.
    void Show(std::size_t size) { tickets_[slot_] = digest_.Show({blocks_[slot_].data(), size}); }
    DigestPipe& digest() { return digest_; }

private:
    std::size_t blockSize_;
    ByteBuffer blocks_[kBlocksInFlight];
    DigestPipe digest_;  // after the blocks that it reads, so that its thread ends first
    std::uint64_t tickets_[kBlocksInFlight] = {};
    std::size_t turn_ = 0;
    std::size_t slot_ = 0;
};

Text PasswordCheck(const Text& password) {
    const std::string_view bytes = TextBytes(password);
    return DataDigest(std::span<const std::uint8_t>(
        reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

// The checks of a container before its payload, in the order that decides its status:
// the stream's own (password, header), then the magic, then the password check. Gives
// Ok and the stored payload check, or the status that ends the read.
struct LeadingRecords {
    FileOutcome outcome = FileOutcome::Tampered;
    Text payloadCheck;
};

LeadingRecords ReadLeadingRecords(FileNumber file, const Text& password) {
    const CipherFileStatus opened = GetCipherFileStatus(file);
    if (opened == CipherFileStatus::WrongPassword) return {FileOutcome::WrongPassword, {}};
    if (opened == CipherFileStatus::Damaged) return {FileOutcome::Tampered, {}};
    // Past the header, a record that does not authenticate is damage, whichever test
    // notices it first.
    const auto failed = [&](FileOutcome otherwise) {
        const bool damaged = GetCipherFileStatus(file) == CipherFileStatus::Damaged;
        return LeadingRecords{damaged ? FileOutcome::Tampered : otherwise, {}};
    };
    if (ReadInt32(file) != ContainerMagic) return failed(FileOutcome::NotContainer);
    Text storedCheck = ReadText(file, 32);
    Text passwordCheck = PasswordCheck(password);
    const bool passwordMatches = DigestsEqual(storedCheck, passwordCheck);
    ClearSecret(storedCheck);
    ClearSecret(passwordCheck);
    if (!passwordMatches) return failed(FileOutcome::WrongPassword);
    return {FileOutcome::Done, ReadText(file, 32)};
}

}  // namespace

const std::string_view InnerKey1(kInnerKey1.data(), kInnerKey1.size());
const std::string_view InnerKey2(kInnerKey2.data(), kInnerKey2.size());

FileOutcome EncryptFileToContainer(const std::filesystem::path& input,
                                       const std::filesystem::path& output, const Text& password,
                                       int level, WorkProgress* progress) {
    QFile in;
    if (!OpenRegularFile(input, in)) return FileOutcome::InputUnreadable;
    const qint64 inputSize = in.size();
    if (inputSize < 0) return FileOutcome::InputUnreadable;
    const auto size = static_cast<std::uint64_t>(inputSize);
    // One unit more for the end: the sync and the rename that make the file whole.
    if (progress) progress->Start(size + 1);

    Text passwordCheck = PasswordCheck(password);
    // Opened first: the stream derives its key on a helper thread meanwhile.
    const FileNumber file = OpenCipherFile(output, kCipherFileWrite, password, level);
    if (file == 0) {
        ClearSecret(passwordCheck);
        return FileOutcome::OutputFailed;
    }
    StreamGuard guard(file);
    const std::string_view keys[] = {InnerKey1, InnerKey2, password};
    LayerStream layers(keys);
    std::uint8_t length[8];
    for (int i = 0; i < 8; ++i) {
        length[i] = static_cast<std::uint8_t>((size + layers.TrailerSize()) >> (8 * i));
    }
    // The payload check comes before the payload but depends on all of it: its place is
    // kept while the payload goes to disk.
    bool written = WriteInt32(file, ContainerMagic) && WriteText(file, passwordCheck) &&
                   ReserveBytes(file, 32) && WriteBytes(file, length);
    ClearSecret(passwordCheck);

    ByteBuffer trailer;
    HashedBlocks blocks(size);  // declared after the trailer, which its digest reads too
    for (std::uint64_t left = size; written && left > 0;) {
        if (StopRequested(progress)) return FileOutcome::Cancelled;
        std::uint8_t* block = blocks.Next();
        const auto take = static_cast<std::size_t>(std::min<std::uint64_t>(left, blocks.blockSize()));
        if (!ReadExactly(in, block, take)) return FileOutcome::InputUnreadable;
        layers.Apply(block, take);
        blocks.Show(take);
        written = WriteBytes(file, {block, take});
        left -= take;
        Advance(progress, take);
    }
    if (!written) return FileOutcome::OutputFailed;
    // A file that grew while it was read is not the file whose length was written.
    std::uint8_t more;
    if (in.read(reinterpret_cast<char*>(&more), 1) != 0) return FileOutcome::InputUnreadable;

    trailer = layers.Trailer(size);
    blocks.digest().Show(trailer);
    written = WriteBytes(file, trailer);
    const Text payloadCheck = blocks.digest().Finish();
    written = written && FillReservedBytes(
                             file, std::span<const std::uint8_t>(
                                       reinterpret_cast<const std::uint8_t*>(payloadCheck.data()),
                                       payloadCheck.size()));
    if (StopRequested(progress)) return FileOutcome::Cancelled;
    if (!written || !guard.Close()) return FileOutcome::OutputFailed;
    Advance(progress, 1);
    return FileOutcome::Done;
}

namespace {

// Where the restored content of a container goes: a device, nowhere (a check only), or
// nowhere because none could be made ready, which ends a read that passed every check
// as OutputFailed.
struct Destination {
    QIODevice* device = nullptr;
    bool failed = false;
};

// Reads the payload of a container whose leading records passed, checks it and writes
// its restored content to the destination's device, if any, through a helper thread.
// Whether or not anything takes it, the container is read to its end, so that damage
// is reported as damage. Done means every check passed and the device has the whole
// content; it is the caller's to make it whole on disk.
FileOutcome RestorePayload(FileNumber file, StreamGuard& guard, const Text& payloadCheck,
                           std::uint64_t length, const Text& password, Destination out,
                           WorkProgress* progress) {
    const std::string_view keys[] = {InnerKey1, InnerKey2, password};
    LayerStream layers(keys);
    // The payload ends with the layers' key checks, which are compared, not written.
    const std::uint64_t contentSize =
        length >= layers.TrailerSize() ? length - layers.TrailerSize() : 0;
    ByteBuffer trailer;
    trailer.reserve(layers.TrailerSize());

    std::optional<BackgroundWriter> sink;
    if (out.device) sink.emplace(*out.device, BackgroundWriter::Content::Plain);
    HashedBlocks sealed(length);  // after the sink: its blocks are not the sink's
    for (std::uint64_t at = 0; at < length;) {
        if (StopRequested(progress)) return FileOutcome::Cancelled;
        std::uint8_t* block = sealed.Next();
        const auto want =
            static_cast<std::size_t>(std::min<std::uint64_t>(length - at, sealed.blockSize()));
        const std::size_t got = ReadBytes(file, {block, want});
        sealed.Show(got);
        const auto content = static_cast<std::size_t>(
            std::min<std::uint64_t>(got, at < contentSize ? contentSize - at : 0));
        trailer.insert(trailer.end(), block + content, block + got);
        if (sink && content > 0) {
            ByteBuffer plain = sink->Spare();
            plain.resize(content);
            layers.Apply(block, plain.data(), content);
            sink->Write(std::move(plain));
        }
        at += got;
        Advance(progress, got);
        if (got != want) break;  // damaged or cut short: the checks below say which
    }
    const bool written = !out.failed && (!sink || sink->Drain());
    const bool intact = DigestsEqual(sealed.digest().Finish(), payloadCheck) &&
                        CipherFileAtEnd(file) && guard.Close();
    if (!intact) return FileOutcome::Tampered;
    if (length < layers.TrailerSize() || !layers.TrailerMatches(trailer, contentSize)) {
        return FileOutcome::ForeignInnerKeys;
    }
    if (StopRequested(progress)) return FileOutcome::Cancelled;
    return written ? FileOutcome::Done : FileOutcome::OutputFailed;
}

// Opens the container at input, checks its leading records and restores its payload
// (RestorePayload) to the destination that prepare sets for the payload's length. An
// outcome other than Done from prepare ends the read there.
FileOutcome RestoreContainer(
    const std::filesystem::path& input, const Text& password, WorkProgress* progress,
    const std::function<FileOutcome(std::uint64_t length, Destination& out)>& prepare) {
    const FileNumber file = OpenCipherFile(input, kCipherFileRead, password, StreamLevel);
    if (file == 0) return FileOutcome::OpenFailed;
    StreamGuard guard(file);
    const LeadingRecords leading = ReadLeadingRecords(file, password);
    if (leading.outcome != FileOutcome::Done) return leading.outcome;
    const std::uint64_t length = ReadByteBufferLength(file);
    Destination out;
    if (const FileOutcome ready = prepare(length, out); ready != FileOutcome::Done) return ready;
    return RestorePayload(file, guard, leading.payloadCheck, length, password, out, progress);
}

}  // namespace

FileOutcome CheckContainer(const std::filesystem::path& input, const Text& password,
                           WorkProgress* progress) {
    const FileOutcome checked =
        RestoreContainer(input, password, progress, [&](std::uint64_t length, Destination&) {
            if (progress) progress->Start(length + 1);  // and the checks at the end
            return FileOutcome::Done;
        });
    if (checked == FileOutcome::Done) Advance(progress, 1);
    return checked;
}

FileOutcome DecryptContainerToFile(const std::filesystem::path& input,
                                       const std::filesystem::path& output, const Text& password,
                                       WorkProgress* progress) {
    // The restored file goes to an unnamed temporary file that appears as output only
    // once every check has passed.
    SafeFile file;
    const FileOutcome restored =
        RestoreContainer(input, password, progress, [&](std::uint64_t length, Destination& out) {
            if (progress) progress->Start(length + 1);  // and the end, as when encrypting
            if (!file.Open(output)) {
                out.failed = true;
                return FileOutcome::Done;
            }
            // The content is at most the payload's length: a file system that cannot take
            // it is refused before a byte is written, rather than filled to the last block.
            if (const auto room = AvailableSpace(file.folder()); room && *room < length)
                return FileOutcome::NoSpace;
            out.device = &file.device();
            return FileOutcome::Done;
        });
    if (restored != FileOutcome::Done) return restored;
    if (!file.Commit()) return FileOutcome::OutputFailed;
    Advance(progress, 1);
    return FileOutcome::Done;
}

FileOutcome DecryptContainerToHeldFile(const std::filesystem::path& input, const Text& password,
                                       const std::filesystem::path& folder, HeldFile& held,
                                       WorkProgress* progress) {
    held.Cancel();
    const FileOutcome restored =
        RestoreContainer(input, password, progress, [&](std::uint64_t length, Destination& out) {
            // The deciphering is the bulk of the work; the placement that follows (a name
            // given or, to another file system, a copy) counts for a share of it.
            if (progress) progress->Start(length + PlacementUnits(length));
            std::error_code error;
            std::filesystem::create_directories(folder, error);
            // Where folder cannot be written, the system's temporary folder holds the
            // content: the user may still choose a place that can. Where neither can,
            // nothing is written and the read ends as a failed write; never in the
            // working folder, which a failed look-up's empty path would name.
            if (!held.Open(folder)) {
                const std::filesystem::path system = std::filesystem::temp_directory_path(error);
                if (error || system.empty() || !held.Open(system)) {
                    out.failed = true;
                    return FileOutcome::Done;
                }
            }
            // The content is at most the payload's length: a file system that cannot take
            // it is refused before a byte is written, rather than filled to the last block.
            if (const auto room = AvailableSpace(held.folder()); room && *room < length)
                return FileOutcome::NoSpace;
            out.device = &held.device();
            return FileOutcome::Done;
        });
    if (restored != FileOutcome::Done) held.Cancel();
    return restored;
}

FileOutcome PlaceHeldFile(HeldFile& held, const std::filesystem::path& output,
                          WorkProgress* progress) {
    // What remains of the count that DecryptContainerToHeldFile started, spread over the
    // bytes placed.
    const std::uint64_t units = progress ? progress->Remaining() : 0;
    const std::uint64_t size = held.size();
    std::uint64_t placed = 0;
    std::uint64_t counted = 0;
    const HeldFile::Placed result = held.Place(output, [&](std::uint64_t bytes) {
        placed += bytes;
        const std::uint64_t due = ShareOf(units, placed, size);
        Advance(progress, due - counted);
        counted = due;
        return !StopRequested(progress);
    });
    switch (result) {
        case HeldFile::Placed::Done:
            Advance(progress, units - counted);
            return FileOutcome::Done;
        case HeldFile::Placed::NoSpace:
            return FileOutcome::NoSpace;
        case HeldFile::Placed::Stopped:
            return FileOutcome::Cancelled;
        case HeldFile::Placed::Failed:
            break;
    }
    return FileOutcome::OutputFailed;
}

}  // namespace lanxiu
