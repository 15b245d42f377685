#include "runtime/cipher_file.h"

#include <algorithm>
#include <limits>
#include <map>
#include <memory>
#include <mutex>

#include "runtime/cipher_file_header.h"
#include "runtime/cipher_file_stream.h"
#include "runtime/crypto_core.h"

namespace lanxiu {
namespace {

using namespace cipher_file_detail;

// The open streams by FileNumber. Numbers are handed out in turn and never 0.
class Table {
public:
    FileNumber Add(std::shared_ptr<Stream> stream) {
        std::lock_guard lock(mutex_);
        do {
            next_ = next_ == std::numeric_limits<FileNumber>::max() ? 1 : next_ + 1;
        } while (streams_.count(next_) != 0);
        streams_[next_] = std::move(stream);
        return next_;
    }
    std::shared_ptr<Stream> Find(FileNumber file) {
        std::lock_guard lock(mutex_);
        const auto it = streams_.find(file);
        return it == streams_.end() ? nullptr : it->second;
    }
    std::shared_ptr<Stream> Remove(FileNumber file) {
        std::lock_guard lock(mutex_);
        const auto it = streams_.find(file);
        if (it == streams_.end()) return nullptr;
        auto stream = std::move(it->second);
        streams_.erase(it);
        return stream;
    }

private:
    std::mutex mutex_;
    std::map<FileNumber, std::shared_ptr<Stream>> streams_;
    FileNumber next_ = 0;
};

Table& Streams() {
    static Table table;
    return table;
}

// The one lookup: runs call on the stream behind file, or gives otherwise for an
// unknown handle. The stream stays alive for the call even if it is closed meanwhile.
template <typename Call, typename Result>
Result WithStream(FileNumber file, Result otherwise, Call&& call) {
    const std::shared_ptr<Stream> stream = Streams().Find(file);
    return stream ? call(*stream) : otherwise;
}

}  // namespace

std::uint64_t KeyDerivationMemory(int level) {
    const cipher_file_detail::ScryptCost cost = cipher_file_detail::CostOfLevel(level);
    return crypto::ScryptMemory(cost.n, cost.r, cost.p);
}

FileNumber OpenCipherStream(std::unique_ptr<CipherDevice> device, int mode, const Text& password,
                            int level) {
    if (!device || level < kMinCipherFileLevel || level > kMaxCipherFileLevel) return 0;
    crypto::RequirePrimitives();
    std::unique_ptr<Stream> stream;
    if (mode == kCipherFileWrite) stream = OpenWriter(std::move(device), password, level);
    if (mode == kCipherFileRead) stream = OpenReader(std::move(device), password, level);
    return stream ? Streams().Add(std::move(stream)) : 0;
}

CipherFileStatus GetCipherFileStatus(FileNumber file) {
    return WithStream(file, CipherFileStatus::Damaged, [](Stream& s) { return s.status; });
}

bool WriteBytes(FileNumber file, std::span<const std::uint8_t> bytes) {
    return WithStream(file, false, [&](Stream& s) { return s.Write(bytes); });
}

bool ReserveBytes(FileNumber file, std::size_t size) {
    return WithStream(file, false, [&](Stream& s) { return s.Reserve(size); });
}

bool FillReservedBytes(FileNumber file, std::span<const std::uint8_t> bytes) {
    return WithStream(file, false, [&](Stream& s) { return s.Fill(bytes); });
}

bool WriteInt32(FileNumber file, std::int32_t value) {
    std::uint8_t bytes[4];
    StoreLe(bytes, static_cast<std::uint32_t>(value), 4);
    return WriteBytes(file, bytes);
}

bool WriteByteBufferLength(FileNumber file, std::uint64_t length) {
    std::uint8_t bytes[8];
    StoreLe(bytes, length, 8);
    return WriteBytes(file, bytes);
}

bool WriteByteBuffer(FileNumber file, const ByteBuffer& buffer) {
    return WriteByteBufferLength(file, buffer.size()) && WriteBytes(file, buffer);
}

bool WriteText(FileNumber file, const Text& text) {
    return WriteBytes(file, crypto::AsBytes(crypto::TextBytes(text)));
}

std::int32_t ReadInt32(FileNumber file) {
    std::uint8_t bytes[4];
    const std::size_t got = WithStream(file, std::size_t{0}, [&](Stream& s) { return s.Read(bytes, 4); });
    if (got != 4) return 0;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(LoadLe(bytes, 4)));
}

std::uint64_t ReadByteBufferLength(FileNumber file) {
    return WithStream(file, std::uint64_t{0}, [](Stream& reader) -> std::uint64_t {
        std::uint8_t lengthBytes[8];
        if (reader.Read(lengthBytes, 8) != 8) return 0;
        // A length beyond what the stream holds is a short read, never an allocation of
        // that size.
        const std::uint64_t storedLength = LoadLe(lengthBytes, 8);
        const std::uint64_t length = std::min(storedLength, reader.Remaining());
        if (length < storedLength) reader.NoteShortRead();
        return length;
    });
}

std::size_t ReadBytes(FileNumber file, std::span<std::uint8_t> out) {
    return WithStream(file, std::size_t{0},
                      [&](Stream& reader) { return reader.Read(out.data(), out.size()); });
}

Text ReadText(FileNumber file, std::size_t n) {
    return WithStream(file, Text(), [&](Stream& reader) {
        const std::uint64_t remaining = reader.Remaining();
        if (n > remaining) reader.NoteShortRead();
        Text text(static_cast<std::size_t>(std::min<std::uint64_t>(n, remaining)), '\0');
        text.resize(reader.Read(reinterpret_cast<std::uint8_t*>(text.data()), text.size()));
        return text;
    });
}

bool CipherFileAtEnd(FileNumber file) {
    return WithStream(file, false, [](Stream& s) { return s.AtEnd(); });
}

CipherFileStatus CloseCipherFile(FileNumber file) {
    const auto stream = Streams().Remove(file);
    if (!stream) return CipherFileStatus::Damaged;
    if (stream->Close()) return CipherFileStatus::Intact;
    return stream->status == CipherFileStatus::Intact ? CipherFileStatus::WriteFailed
                                                      : stream->status;
}

void DiscardCipherFile(FileNumber file) {
    if (const auto stream = Streams().Remove(file)) stream->Abandon();
}

}  // namespace lanxiu
