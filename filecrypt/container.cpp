#include "filecrypt/container.h"

#include <algorithm>
#include <functional>
#include <new>
#include <optional>
#include <span>
#include <system_error>
#include <utility>

#include "filecrypt/cipher_file_path.h"
#include "filecrypt/container_format.h"
#include "filecrypt/digest_pipe.h"
#include "fileio/background_writer.h"
#include "fileio/whole_file.h"
#include "platform/file_calls.h"

namespace lanxiu {
namespace {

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

// Streaming: the bytes that pass through at a time.
constexpr std::size_t kStreamBlock = 4u << 20;

// The placement's share of the progress: a sixteenth of the deciphering, at least one.
std::uint64_t PlacementUnits(std::uint64_t length) { return length / 16 + 1; }

}  // namespace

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

    // Opened first: the stream derives its key on a helper thread meanwhile.
    const FileNumber file = OpenCipherFile(output, kCipherFileWrite, password, level);
    if (file == 0) return FileOutcome::OutputFailed;
    StreamGuard guard(file);
    const auto keys = PayloadKeys(password);
    LayerStream layers(keys);
    bool written = WriteLeadingRecords(file, password, size + layers.TrailerSize());

    ByteBuffer trailer;
    // Declared after the trailer, which its digest reads too.
    HashedBlocks blocks(size, kStreamBlock);
    for (std::uint64_t left = size; written && left > 0;) {
        if (StopRequested(progress)) return FileOutcome::Cancelled;
        std::uint8_t* block = blocks.Next();
        const auto take =
            static_cast<std::size_t>(std::min<std::uint64_t>(left, blocks.blockSize()));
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
    written = written && FillPayloadCheck(file, payloadCheck);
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
FileOutcome DecipherPayloadInto(FileNumber file, StreamGuard& guard, const Text& payloadCheck,
                                std::uint64_t length, const Text& password, Destination out,
                                WorkProgress* progress) {
    const auto keys = PayloadKeys(password);
    LayerStream layers(keys);
    // The payload ends with the layers' key checks, which are compared, not written.
    const std::uint64_t contentSize =
        length >= layers.TrailerSize() ? length - layers.TrailerSize() : 0;
    ByteBuffer trailer;
    trailer.reserve(layers.TrailerSize());

    std::optional<BackgroundWriter> sink;
    if (out.device) sink.emplace(*out.device, BackgroundWriter::Content::Plain);
    HashedBlocks sealed(length, kStreamBlock);  // after the sink: its blocks are not the sink's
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
// (DecipherPayloadInto) to the destination that prepare sets for the payload's length. An
// outcome other than Done from prepare ends the read there.
FileOutcome ReadContainerInto(
    const std::filesystem::path& input, const Text& password, WorkProgress* progress,
    const std::function<FileOutcome(std::uint64_t length, Destination& out)>& prepare) {
    const FileNumber file = OpenCipherFile(input, kCipherFileRead, password, StreamLevel);
    if (file == 0) return FileOutcome::OpenFailed;
    StreamGuard guard(file);
    const LeadingRecords leading = ReadLeadingRecords(file, password);
    if (leading.outcome != FileOutcome::Done) return leading.outcome;
    const std::uint64_t length = leading.payloadLength;
    Destination out;
    if (const FileOutcome ready = prepare(length, out); ready != FileOutcome::Done) return ready;
    return DecipherPayloadInto(file, guard, leading.payloadCheck, length, password, out, progress);
}

}  // namespace

FileOutcome CheckContainer(const std::filesystem::path& input, const Text& password,
                           WorkProgress* progress) {
    const FileOutcome checked =
        ReadContainerInto(input, password, progress, [&](std::uint64_t length, Destination&) {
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
        ReadContainerInto(input, password, progress, [&](std::uint64_t length, Destination& out) {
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
        ReadContainerInto(input, password, progress, [&](std::uint64_t length, Destination& out) {
            // The deciphering is the bulk of the work; the placement that follows (a name
            // given or, to another file system, a copy) counts for a share of it.
            if (progress) progress->Start(length + PlacementUnits(length));
            (void)MakeFolders(folder);
            // Where folder cannot be written, the system's temporary folder holds the
            // content: the user may still choose a place that can. Where neither can,
            // nothing is written and the read ends as a failed write; never in the
            // working folder, which a failed look-up's empty path would name.
            if (!held.Open(folder)) {
                std::error_code error;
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
