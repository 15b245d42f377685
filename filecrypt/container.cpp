#include "filecrypt/container.h"

#include <array>
#include <condition_variable>
#include <mutex>
#include <new>
#include <span>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>

#include "runtime/cipher_file.h"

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

// DataDigest of the payload, worked out on a helper thread while the stream goes on
// opening the chunks that follow, so that hashing and deciphering the stream run side
// by side instead of one after the other. The thread ends in Finish (or with the
// object), inside ReadContainer.
class BackgroundDigest {
public:
    BackgroundDigest() = default;
    BackgroundDigest(const BackgroundDigest&) = delete;
    BackgroundDigest& operator=(const BackgroundDigest&) = delete;
    ~BackgroundDigest() { Stop(); }

    // Pieces come in order, each following the one before in memory.
    void Show(std::span<const std::uint8_t> piece) {
        if (piece.empty()) return;
        if (begin_ == nullptr) begin_ = piece.data();
        if (piece.data() != begin_ + shown_) {
            scattered_ = true;
            return;
        }
        {
            std::lock_guard lock(mutex_);
            shown_ += piece.size();
        }
        if (!worker_.joinable() && !inline_ && shown_ >= kThreadAbove) {
            try {
                worker_ = std::thread([this] { Run(); });
            } catch (const std::system_error&) {
                inline_ = true;  // no thread to be had: Finish hashes it all
            }
        }
        ready_.notify_one();
    }

    // The digest of payload, which must be what was shown.
    Text Finish(const ByteBuffer& payload) {
        Stop();
        if (scattered_ || begin_ != (payload.empty() ? nullptr : payload.data()) ||
            shown_ != payload.size()) {
            return DataDigest(payload);
        }
        if (hashed_ < shown_) digester_.Update({begin_ + hashed_, shown_ - hashed_});
        return digester_.Finish();
    }

private:
    // Below this, a thread costs more than it saves.
    static constexpr std::size_t kThreadAbove = 4u << 20;

    void Run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            ready_.wait(lock, [&] { return done_ || shown_ > hashed_; });
            if (shown_ == hashed_) return;  // done, and all hashed
            const std::size_t from = hashed_;
            const std::size_t to = shown_;
            lock.unlock();
            digester_.Update({begin_ + from, to - from});
            lock.lock();
            hashed_ = to;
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
    const std::uint8_t* begin_ = nullptr;
    std::size_t shown_ = 0;   // written by the reading thread under mutex_
    std::size_t hashed_ = 0;  // written by the worker under mutex_
    bool done_ = false;
    bool scattered_ = false;
    bool inline_ = false;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::thread worker_;
};

Text PasswordCheck(const Text& password) {
    const std::string_view bytes = TextBytes(password);
    return DataDigest(std::span<const std::uint8_t>(
        reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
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
    BackgroundDigest digest;  // declared after the payload, so its thread ends first
    digest.Show(payload);
    written = written && WriteByteBuffer(file, payload);
    const Text payloadCheck = digest.Finish(payload);
    written = written && FillReservedBytes(
                             file, std::span<const std::uint8_t>(
                                       reinterpret_cast<const std::uint8_t*>(payloadCheck.data()),
                                       payloadCheck.size()));
    return written && guard.Close();
}

bool WriteContainer(const std::filesystem::path& path, const Text& password, ByteBuffer content) {
    return WriteContainerAtLevel(path, password, std::move(content), StreamLevel);
}

ContainerRead ReadContainer(const std::filesystem::path& path, const Text& password) {
    const FileNumber file = OpenCipherFile(path, kCipherFileRead, password, StreamLevel);
    if (file == 0) return {ContainerStatus::OpenFailed, {}};
    StreamGuard guard(file);
    // The stream reports a password that does not open it before any record is read.
    const CipherFileStatus opened = GetCipherFileStatus(file);
    if (opened == CipherFileStatus::WrongPassword) return {ContainerStatus::WrongPassword, {}};
    if (opened == CipherFileStatus::Damaged) return {ContainerStatus::Tampered, {}};
    if (opened == CipherFileStatus::OutOfMemory) throw std::bad_alloc();
    // Past the header, a record that does not authenticate is damage, whichever test
    // notices it first.
    const auto failed = [&](ContainerStatus otherwise) {
        const bool damaged = GetCipherFileStatus(file) == CipherFileStatus::Damaged;
        return ContainerRead{damaged ? ContainerStatus::Tampered : otherwise, {}};
    };

    if (ReadInt32(file) != ContainerMagic) return failed(ContainerStatus::NotContainer);
    Text storedCheck = ReadText(file, 32);
    Text passwordCheck = PasswordCheck(password);
    const bool passwordMatches = DigestsEqual(storedCheck, passwordCheck);
    ClearSecret(storedCheck);
    ClearSecret(passwordCheck);
    if (!passwordMatches) return failed(ContainerStatus::WrongPassword);
    const Text payloadCheck = ReadText(file, 32);
    ByteBuffer payload;
    BackgroundDigest digest;  // declared after the payload, so its thread ends first
    ReadByteBuffer(file, payload, [&](std::span<const std::uint8_t> piece) { digest.Show(piece); });
    if (!DigestsEqual(digest.Finish(payload), payloadCheck) || !CipherFileAtEnd(file)) {
        return {ContainerStatus::Tampered, {}};
    }
    if (!guard.Close()) return {ContainerStatus::Tampered, {}};
    return {ContainerStatus::Ok, std::move(payload)};
}

}  // namespace lanxiu
