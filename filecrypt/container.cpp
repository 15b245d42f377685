#include "filecrypt/container.h"

#include <array>
#include <deque>
#include <functional>
#include <condition_variable>
#include <mutex>
#include <new>
#include <span>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>

#include "fileio/background_writer.h"
#include "fileio/whole_file.h"
#include "runtime/cipher_file.h"
#include "platform/system_memory.h"
#include "runtime/large_memory.h"

namespace lanxiu {
namespace {

constexpr int HexNibble(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    throw std::invalid_argument("inner key setting is not hex");
}

// The build passes each inner key as hex, so that no encoding or quoting on the way
// can change a byte of it.
template <std::size_t M>
constexpr std::array<char, (M - 1) / 2> DecodeHex(const char (&hex)[M]) {
    static_assert((M - 1) % 2 == 0, "inner key setting needs two hex digits per byte");
    std::array<char, (M - 1) / 2> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>(HexNibble(hex[2 * i]) * 16 + HexNibble(hex[2 * i + 1]));
    }
    return bytes;
}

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
    // A writer whose key derivation ran out of memory throws std::bad_alloc, so that the
    // failure is named for what it is.
    bool Close() {
        CipherFileStatus status = CipherFileStatus::Intact;
        const bool closed = CloseCipherFile(std::exchange(file_, 0), &status);
        if (status == CipherFileStatus::OutOfMemory) throw std::bad_alloc();
        return closed;
    }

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

// The blocks of a stream, used in turn (ByteBuffers, wiped when dropped: they held
// plain content).
class StreamBlocks {
public:
    explicit StreamBlocks(std::size_t count) : blocks_(count) {
        for (auto& block : blocks_) block.resize(kStreamBlock);
    }
    StreamBlocks(const StreamBlocks&) = delete;
    StreamBlocks& operator=(const StreamBlocks&) = delete;
    std::uint8_t* operator[](std::size_t slot) { return blocks_[slot].data(); }

private:
    std::vector<ByteBuffer> blocks_;
};

// The blocks of a stream whose bytes the payload's digest must see: each block, once
// filled, is shown to the digest's helper thread, and is handed out again only when the
// helper is done with it.
class HashedBlocks {
public:
    // The next block to fill.
    std::uint8_t* Next() {
        slot_ = turn_++ % kBlocksInFlight;
        if (turn_ > kBlocksInFlight) digest_.WaitFor(tickets_[slot_]);
        return blocks_[slot_];
    }
    // The bytes of the block from Next that the digest takes in.
    void Show(std::size_t size) { tickets_[slot_] = digest_.Show({blocks_[slot_], size}); }
    DigestPipe& digest() { return digest_; }

private:
    StreamBlocks blocks_{kBlocksInFlight};
    DigestPipe digest_;  // after the blocks that it reads, so that its thread ends first
    std::uint64_t tickets_[kBlocksInFlight] = {};
    std::size_t turn_ = 0;
    std::size_t slot_ = 0;
};

// A restored file on its way to disk: written through a SafeFile, so that it appears
// whole or not at all, by a helper thread, so that copying it into the file cache runs
// beside the deciphering of what follows.
class RestoredFile {
public:
    explicit RestoredFile(const std::filesystem::path& path) : ok_(file_.Open(path)) {
        if (ok_) sink_.emplace(file_.device(), BackgroundWriter::Content::Plain);
    }
    bool ok() const { return ok_; }
    // Bytes that stay unchanged until Commit.
    void WriteView(std::span<const std::uint8_t> bytes) { sink_->WriteView(bytes); }
    [[nodiscard]] bool Commit() {
        if (!ok_) return false;
        ok_ = sink_->Drain();
        sink_.reset();
        return ok_ && file_.Commit();
    }

private:
    SafeFile file_;
    bool ok_;
    std::optional<BackgroundWriter> sink_;  // after file_: it ends first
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
    ContainerStatus status = ContainerStatus::Tampered;
    Text payloadCheck;
};

LeadingRecords ReadLeadingRecords(FileNumber file, const Text& password) {
    const CipherFileStatus opened = GetCipherFileStatus(file);
    if (opened == CipherFileStatus::WrongPassword) return {ContainerStatus::WrongPassword, {}};
    if (opened == CipherFileStatus::Damaged) return {ContainerStatus::Tampered, {}};
    if (opened == CipherFileStatus::OutOfMemory) throw std::bad_alloc();
    // Past the header, a record that does not authenticate is damage, whichever test
    // notices it first.
    const auto failed = [&](ContainerStatus otherwise) {
        const bool damaged = GetCipherFileStatus(file) == CipherFileStatus::Damaged;
        return LeadingRecords{damaged ? ContainerStatus::Tampered : otherwise, {}};
    };
    if (ReadInt32(file) != ContainerMagic) return failed(ContainerStatus::NotContainer);
    Text storedCheck = ReadText(file, 32);
    Text passwordCheck = PasswordCheck(password);
    const bool passwordMatches = DigestsEqual(storedCheck, passwordCheck);
    ClearSecret(storedCheck);
    ClearSecret(passwordCheck);
    if (!passwordMatches) return failed(ContainerStatus::WrongPassword);
    return {ContainerStatus::Ok, ReadText(file, 32)};
}

}  // namespace

const std::string_view InnerKey1(kInnerKey1.data(), kInnerKey1.size());
const std::string_view InnerKey2(kInnerKey2.data(), kInnerKey2.size());

ByteBuffer EncipherPayload(ByteBuffer plain, const Text& password) {
    const std::string_view keys[] = {InnerKey1, InnerKey2, password};
    CipherDataLayers(plain, keys);
    return plain;
}

std::optional<ByteBuffer> DecipherPayload(ByteBuffer payload, const Text& password) {
    const std::string_view keys[] = {InnerKey1, InnerKey2, password};
    if (!DecipherDataLayers(payload, keys)) return std::nullopt;
    return payload;
}

bool WriteContainerAtLevel(const std::filesystem::path& path, const Text& password,
                           ByteBuffer content, int level) {
    Text passwordCheck = PasswordCheck(password);
    // Opened before the payload is built: the stream derives its key meanwhile.
    const FileNumber file = OpenCipherFile(path, kCipherFileWrite, password, level);
    if (file == 0) {
        ClearSecret(passwordCheck);
        return false;
    }
    StreamGuard guard(file);
    // The payload check comes before the payload but depends on all of it: its place
    // is kept while the payload goes to disk and the digest is worked out beside it.
    bool written = WriteInt32(file, ContainerMagic) && WriteText(file, passwordCheck) &&
                   ReserveBytes(file, 32);
    ClearSecret(passwordCheck);
    const ByteBuffer payload = EncipherPayload(std::move(content), password);
    DigestPipe digest;  // declared after the payload, so its thread ends first
    digest.Show(payload);
    written = written && WriteByteBuffer(file, payload);
    const Text payloadCheck = digest.Finish();
    written = written && FillReservedBytes(
                             file, std::span<const std::uint8_t>(
                                       reinterpret_cast<const std::uint8_t*>(payloadCheck.data()),
                                       payloadCheck.size()));
    return written && guard.Close();
}

bool WriteContainer(const std::filesystem::path& path, const Text& password, ByteBuffer content) {
    return WriteContainerAtLevel(path, password, std::move(content), StreamLevel);
}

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
    HashedBlocks blocks;  // declared after the trailer, which its digest reads too
    for (std::uint64_t left = size; written && left > 0;) {
        if (StopRequested(progress)) return FileOutcome::Cancelled;
        std::uint8_t* block = blocks.Next();
        const auto take = static_cast<std::size_t>(std::min<std::uint64_t>(left, kStreamBlock));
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

// Reads the payload of a container whose leading records passed, checks it and writes
// its restored content to out (nullptr: it cannot be written) through a helper thread.
// Whether or not out takes it, the container is read to its end, so that damage is
// reported as damage. Done means every check passed and out has the whole content;
// it is the caller's to make it whole on disk.
FileOutcome RestorePayload(FileNumber file, StreamGuard& guard, const Text& payloadCheck,
                           std::uint64_t length, const Text& password, QIODevice* out,
                           WorkProgress* progress) {
    const std::string_view keys[] = {InnerKey1, InnerKey2, password};
    LayerStream layers(keys);
    // The payload ends with the layers' key checks, which are compared, not written.
    const std::uint64_t contentSize =
        length >= layers.TrailerSize() ? length - layers.TrailerSize() : 0;
    ByteBuffer trailer;
    trailer.reserve(layers.TrailerSize());

    std::optional<BackgroundWriter> sink;
    if (out) sink.emplace(*out, BackgroundWriter::Content::Plain);
    HashedBlocks sealed;  // after the sink: its blocks are not the sink's
    for (std::uint64_t at = 0; at < length;) {
        if (StopRequested(progress)) return FileOutcome::Cancelled;
        std::uint8_t* block = sealed.Next();
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(length - at, kStreamBlock));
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
    const bool written = sink && sink->Drain();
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
// (RestorePayload) to the device that prepare sets for the payload's length; nullptr:
// none can be written. An outcome other than Done from prepare ends the read there.
FileOutcome RestoreContainer(
    const std::filesystem::path& input, const Text& password, WorkProgress* progress,
    const std::function<FileOutcome(std::uint64_t length, QIODevice*& out)>& prepare) {
    const FileNumber file = OpenCipherFile(input, kCipherFileRead, password, StreamLevel);
    if (file == 0) return FileOutcome::OpenFailed;
    StreamGuard guard(file);
    const LeadingRecords leading = ReadLeadingRecords(file, password);
    if (leading.status != ContainerStatus::Ok) return OutcomeOf(leading.status);
    const std::uint64_t length = ReadByteBufferLength(file);
    QIODevice* out = nullptr;
    if (const FileOutcome ready = prepare(length, out); ready != FileOutcome::Done) return ready;
    return RestorePayload(file, guard, leading.payloadCheck, length, password, out, progress);
}

}  // namespace

FileOutcome DecryptContainerToFile(const std::filesystem::path& input,
                                       const std::filesystem::path& output, const Text& password,
                                       WorkProgress* progress) {
    // The restored file goes to an unnamed temporary file that appears as output only
    // once every check has passed.
    SafeFile file;
    const FileOutcome restored =
        RestoreContainer(input, password, progress, [&](std::uint64_t length, QIODevice*& out) {
            if (progress) progress->Start(length + 1);  // and the end, as when encrypting
            if (!file.Open(output)) return FileOutcome::Done;
            // The content is at most the payload's length: a file system that cannot take
            // it is refused before a byte is written, rather than filled to the last block.
            if (const auto room = AvailableSpace(file.folder()); room && *room < length)
                return FileOutcome::NoSpace;
            out = &file.device();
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
        RestoreContainer(input, password, progress, [&](std::uint64_t length, QIODevice*& out) {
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
                if (error || system.empty() || !held.Open(system)) return FileOutcome::Done;
            }
            // The content is at most the payload's length: a file system that cannot take
            // it is refused before a byte is written, rather than filled to the last block.
            if (const auto room = AvailableSpace(held.folder()); room && *room < length)
                return FileOutcome::NoSpace;
            out = &held.device();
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

FileOutcome RestorePayloadToFile(ByteBuffer& payload, const Text& password,
                                    const std::filesystem::path& output, WorkProgress* progress) {
    const std::string_view keys[] = {InnerKey1, InnerKey2, password};
    LayerStream layers(keys);
    if (payload.size() < layers.TrailerSize()) return FileOutcome::ForeignInnerKeys;
    const std::size_t contentSize = payload.size() - layers.TrailerSize();
    // Every key check before a byte is written.
    if (!layers.TrailerMatches({payload.data() + contentSize, layers.TrailerSize()}, contentSize)) {
        return FileOutcome::ForeignInnerKeys;
    }
    if (progress) progress->Start(contentSize + 1);  // and the end, as when encrypting
    RestoredFile out(output);
    // Block by block, deciphered where it lies and written by the helper meanwhile.
    for (std::size_t at = 0; at < contentSize && out.ok(); at += kStreamBlock) {
        if (StopRequested(progress)) return FileOutcome::Cancelled;
        const std::size_t take = std::min(kStreamBlock, contentSize - at);
        layers.Apply(payload.data() + at, take);
        out.WriteView({payload.data() + at, take});
        Advance(progress, take);
    }
    if (StopRequested(progress)) return FileOutcome::Cancelled;
    if (!out.Commit()) return FileOutcome::OutputFailed;
    Advance(progress, 1);
    return FileOutcome::Done;
}

FileOutcome OutcomeOf(ContainerStatus status) {
    switch (status) {
        case ContainerStatus::Ok:
            return FileOutcome::Done;
        case ContainerStatus::OpenFailed:
            return FileOutcome::OpenFailed;
        case ContainerStatus::NotContainer:
            return FileOutcome::NotContainer;
        case ContainerStatus::WrongPassword:
            return FileOutcome::WrongPassword;
        case ContainerStatus::Cancelled:
            return FileOutcome::Cancelled;
        case ContainerStatus::Tampered:
            break;
    }
    return FileOutcome::Tampered;
}

ContainerRead ReadContainer(const std::filesystem::path& path, const Text& password,
                            WorkProgress* progress) {
    const FileNumber file = OpenCipherFile(path, kCipherFileRead, password, StreamLevel);
    if (file == 0) return {ContainerStatus::OpenFailed, {}};
    StreamGuard guard(file);
    const LeadingRecords leading = ReadLeadingRecords(file, password);
    if (leading.status != ContainerStatus::Ok) return {leading.status, {}};
    const Text& payloadCheck = leading.payloadCheck;
    ByteBuffer payload;
    DigestPipe digest;  // declared after the payload, so its thread ends first
    const std::uint64_t length = ReadByteBufferLength(file);
    // The payload is held whole: one that the system cannot give memory for is refused
    // before it is read, rather than failing part-way or pushing the machine into swap.
    if (!MemoryCanHold(length)) throw std::bad_alloc();
    payload.reserve(static_cast<std::size_t>(length));
    AdviseLargeBuffer(payload.data(), payload.capacity());
    if (progress) progress->Start(length + 1);  // and the checks at the end
    // Read in pieces that the digest's helper hashes while the next ones are opened.
    while (payload.size() < length) {
        if (StopRequested(progress)) return {ContainerStatus::Cancelled, {}};
        const std::size_t at = payload.size();
        const auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(length - at, kStreamBlock));
        payload.resize(at + piece);
        const std::size_t got = ReadBytes(file, {payload.data() + at, piece});
        payload.resize(at + got);
        digest.Show({payload.data() + at, got});
        Advance(progress, got);
        if (got != piece) break;
    }
    if (!DigestsEqual(digest.Finish(), payloadCheck) || !CipherFileAtEnd(file)) {
        return {ContainerStatus::Tampered, {}};
    }
    if (!guard.Close()) return {ContainerStatus::Tampered, {}};
    Advance(progress, 1);
    return {ContainerStatus::Ok, std::move(payload)};
}

}  // namespace lanxiu
