#include "runtime/cipher_file.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <QFile>
#include <QSaveFile>
#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "runtime/cipher_file_format.h"
#include "runtime/crypto_core.h"
#include "runtime/large_memory.h"
#include "runtime/openssl_handles.h"
#include "runtime/writeback.h"

namespace lanxiu {
namespace {

using namespace cipher_file_format;
using crypto::CipherCtx;
using crypto::Secret;

// Sealed chunks gathered before one write to disk, and ciphertext read in one go.
constexpr std::size_t kIoChunks = 16;

// How much written data may wait before the disk is told to start on it.
constexpr std::uint64_t kWritebackStep = 8u << 20;

// Bytes held in a std::string that are wiped when it goes.
struct SecretString {
    std::string bytes;
    ~SecretString() { crypto::Cleanse(bytes.data(), bytes.size()); }
};

void StoreLe(std::uint8_t* at, std::uint64_t value, int size) {
    for (int i = 0; i < size; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint64_t LoadLe(const std::uint8_t* at, int size) {
    std::uint64_t value = 0;
    for (int i = size; i-- > 0;) value = (value << 8) | at[i];
    return value;
}

void ChunkNonce(std::uint64_t index, bool last, std::uint8_t (&nonce)[kNonceSize]) {
    std::memset(nonce, 0, kNonceSize);
    for (int i = 0; i < 8; ++i) {
        nonce[kNonceSize - 2 - i] = static_cast<std::uint8_t>(index >> (8 * i));
    }
    nonce[kNonceSize - 1] = last ? 1 : 0;
}

// The keys that the file key gives.
bool DeriveSubkeys(const Secret<kFileKeySize>& file_key, const std::uint8_t* salt,
                   Secret<32>& payload_key, Secret<32>& mac_key) {
    const std::string_view salt_view(reinterpret_cast<const char*>(salt), kSaltSize);
    return crypto::Hkdf(file_key.span(), salt_view, kPayloadKeyInfo,
                        {payload_key.data(), payload_key.size()}) &&
           crypto::Hkdf(file_key.span(), salt_view, kHeaderMacKeyInfo,
                        {mac_key.data(), mac_key.size()});
}

// Fills the header's MAC and checksum over the fields before them.
bool FinishHeader(std::uint8_t (&header)[kHeaderSize], const Secret<32>& mac_key) {
    std::uint8_t mac[32];
    std::uint8_t sum[32];
    if (!crypto::HmacSha256(mac_key.span(), {header, kMacOffset}, mac)) return false;
    std::memcpy(header + kMacOffset, mac, kMacSize);
    if (!crypto::Sha256({header, kChecksumOffset}, sum)) return false;
    std::memcpy(header + kChecksumOffset, sum, kChecksumSize);
    return true;
}

struct ScryptCost {
    std::uint64_t n = 0;
    std::uint32_t r = 0;
    std::uint32_t p = 0;
};

ScryptCost CostOfLevel(int level) { return {std::uint64_t{1} << (14 + level), kScryptR, kScryptP}; }

// What a reader accepts: no more memory (scrypt holds 128 * r * N bytes) and no more
// work (N * r * p) than the level's own parameters. Cheaper is fine.
bool WithinLevel(unsigned log_n, std::uint32_t r, std::uint32_t p, int level) {
    if (log_n < 1 || log_n > 40 || r < 1 || p < 1) return false;
    const ScryptCost cap = CostOfLevel(level);
    const std::uint64_t memory_cap = cap.n * cap.r;
    const std::uint64_t work_cap = memory_cap * cap.p;
    const std::uint64_t n = std::uint64_t{1} << log_n;
    // Each factor is checked before the products, which then cannot overflow.
    if (n > memory_cap || r > memory_cap || n * r > memory_cap) return false;
    return n * r * p <= work_cap;
}

class Stream {
public:
    virtual ~Stream() = default;
    CipherFileStatus status = CipherFileStatus::Intact;
};

// ----------------------------------------------------------------------------- writer

class Writer final : public Stream {
public:
    ~Writer() override { Abandon(); }

    bool Open(const std::filesystem::path& path, const Text& password, int level) {
        std::error_code error;
        const auto kind = std::filesystem::status(path, error).type();
        if (kind != std::filesystem::file_type::not_found &&
            kind != std::filesystem::file_type::regular) {
            return false;
        }
        file_ = std::make_unique<QSaveFile>(QString::fromStdU16String(path.u16string()));
        if (!file_->open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return false;

        const ScryptCost cost = CostOfLevel(level);
        std::memcpy(header_, kIdentifier, sizeof kIdentifier);
        StoreLe(header_ + kVersionOffset, kVersion, 2);
        header_[kKdfOffset] = kKdfScrypt;
        header_[kLogNOffset] = static_cast<std::uint8_t>(14 + level);
        StoreLe(header_ + kROffset, cost.r, 4);
        StoreLe(header_ + kPOffset, cost.p, 4);
        if (RAND_bytes(header_ + kSaltOffset, kSaltSize) != 1 ||
            RAND_priv_bytes(file_key_.data(), kFileKeySize) != 1 ||
            !DeriveSubkeys(file_key_, header_ + kSaltOffset, payload_key_, mac_key_) || !gcm_ ||
            EVP_EncryptInit_ex2(gcm_.get(), crypto::Aes256Gcm(), payload_key_.data(), nullptr,
                                nullptr) != 1) {
            return false;
        }
        // Room for the header, written last, once the key derivation is done.
        const std::uint8_t placeholder[kHeaderSize] = {};
        if (file_->write(reinterpret_cast<const char*>(placeholder), kHeaderSize) !=
            static_cast<qint64>(kHeaderSize)) {
            return false;
        }
        pending_.reserve(kChunkSize);
        out_.resize(kIoChunks * kSealedChunkSize);

        // scrypt is the costliest step and needs nothing that the records give, so it
        // runs beside them; CloseCipherFile waits for it.
        password_.bytes = std::string(crypto::TextBytes(password));
        std::memcpy(salt_, header_ + kSaltOffset, kSaltSize);
        kdf_cost_ = cost;
        try {
            kdf_thread_ = std::thread([this] { RunKdf(); });
        } catch (const std::system_error&) {
            RunKdf();  // no thread to be had: derive now instead
        }
        return true;
    }

    bool Write(std::span<const std::uint8_t> bytes) {
        if (status != CipherFileStatus::Intact) return false;
        while (!bytes.empty()) {
            // A full chunk is sealed only when more data follows it: the last chunk
            // carries its own flag.
            if (pending_.size() == kChunkSize) {
                if (!SealOrHoldPending()) return Fail();
            }
            if (pending_.empty() && bytes.size() > kChunkSize &&
                (!room_open_ || position_ >= room_end_)) {
                // A whole chunk past any room: sealed straight from the caller's bytes.
                if (!Seal(bytes.data(), kChunkSize, false)) return Fail();
                bytes = bytes.subspan(kChunkSize);
                position_ += kChunkSize;
                continue;
            }
            const std::size_t take = std::min(kChunkSize - pending_.size(), bytes.size());
            pending_.insert(pending_.end(), bytes.begin(), bytes.begin() + take);
            bytes = bytes.subspan(take);
            position_ += take;
        }
        return true;
    }

    // Room for bytes that are known only later. The chunks that hold the room wait in
    // memory, unsealed, while the chunks after them go to disk.
    bool Reserve(std::size_t size) {
        if (status != CipherFileStatus::Intact || room_open_) return false;
        room_begin_ = position_;
        room_end_ = position_ + size;
        room_open_ = true;
        return Write(std::vector<std::uint8_t>(size));
    }

    bool Fill(std::span<const std::uint8_t> bytes) {
        if (status != CipherFileStatus::Intact || !room_open_ ||
            bytes.size() != room_end_ - room_begin_) {
            return false;
        }
        for (std::uint64_t at = room_begin_; at < room_end_; ++at) {
            const std::uint64_t index = at / kChunkSize;
            auto& chunk = index == chunk_index_ ? pending_ : held_.at(index);
            chunk[static_cast<std::size_t>(at % kChunkSize)] = bytes[at - room_begin_];
        }
        room_open_ = false;
        if (held_.empty()) return true;
        // The held chunks go to their places; then writing goes on at the end.
        if (!Flush()) return Fail();
        const qint64 end = file_->pos();
        std::vector<std::uint8_t> sealed(kSealedChunkSize);
        for (auto& [index, plain] : held_) {
            const qint64 at = static_cast<qint64>(kHeaderSize + index * kSealedChunkSize);
            if (!SealInto(index, plain.data(), kChunkSize, false, sealed.data()) ||
                !file_->seek(at) ||
                file_->write(reinterpret_cast<const char*>(sealed.data()),
                             static_cast<qint64>(kSealedChunkSize)) !=
                    static_cast<qint64>(kSealedChunkSize)) {
                return Fail();
            }
            crypto::Cleanse(plain.data(), plain.size());
        }
        held_.clear();
        return file_->seek(end) || Fail();
    }

    bool Close() {
        if (status != CipherFileStatus::Intact || room_open_) {
            Abandon();
            return false;
        }
        const bool sealed = Seal(pending_.data(), pending_.size(), true) && Flush();
        crypto::Cleanse(pending_.data(), pending_.size());
        JoinKdf();
        if (!sealed || !kdf_ok_ || !SealFileKey() || !file_->seek(0) ||
            file_->write(reinterpret_cast<const char*>(header_), kHeaderSize) !=
                static_cast<qint64>(kHeaderSize) ||
            !file_->commit()) {
            Abandon();
            return false;
        }
        file_.reset();
        return true;
    }

    void Abandon() {
        JoinKdf();
        if (file_) file_->cancelWriting();
        file_.reset();
        crypto::Cleanse(pending_.data(), pending_.size());
        for (auto& [index, plain] : held_) crypto::Cleanse(plain.data(), plain.size());
    }

private:
    void RunKdf() {
        kdf_ok_ = crypto::Scrypt(password_.bytes, {salt_, kSaltSize}, kdf_cost_.n, kdf_cost_.r,
                                 kdf_cost_.p, {wrap_key_.data(), wrap_key_.size()});
        crypto::Cleanse(password_.bytes.data(), password_.bytes.size());
    }

    void JoinKdf() {
        if (kdf_thread_.joinable()) kdf_thread_.join();
    }

    bool Fail() {
        status = CipherFileStatus::WriteFailed;
        return false;
    }

    // Seals chunk index into sealed, which has room for size + kTagSize bytes.
    bool SealInto(std::uint64_t index, const std::uint8_t* plain, std::size_t size, bool last,
                  std::uint8_t* sealed) {
        std::uint8_t nonce[kNonceSize];
        ChunkNonce(index, last, nonce);
        int len = 0;
        int final_len = 0;
        return EVP_EncryptInit_ex2(gcm_.get(), nullptr, nullptr, nonce, nullptr) == 1 &&
               (size == 0 ||
                EVP_EncryptUpdate(gcm_.get(), sealed, &len, plain, static_cast<int>(size)) == 1) &&
               EVP_EncryptFinal_ex(gcm_.get(), sealed + len, &final_len) == 1 &&
               EVP_CIPHER_CTX_ctrl(gcm_.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, sealed + size) == 1;
    }

    // Seals the next chunk into the output.
    bool Seal(const std::uint8_t* plain, std::size_t size, bool last) {
        if (!SealInto(chunk_index_++, plain, size, last, out_.data() + out_fill_)) return false;
        out_fill_ += size + kTagSize;
        // Room for one more chunk, or out to disk.
        return out_fill_ + kSealedChunkSize <= out_.size() || Flush();
    }

    // The full pending chunk, followed by more data: sealed, or held while it overlaps
    // an open room (its place in the file is kept with zeros).
    bool SealOrHoldPending() {
        const std::uint64_t begin = chunk_index_ * kChunkSize;
        const bool in_room = room_open_ && begin < room_end_ && room_begin_ < begin + kChunkSize;
        if (!in_room) {
            if (!Seal(pending_.data(), kChunkSize, false)) return false;
        } else {
            held_[chunk_index_++] = pending_;
            std::memset(out_.data() + out_fill_, 0, kSealedChunkSize);
            out_fill_ += kSealedChunkSize;
            if (out_fill_ + kSealedChunkSize > out_.size() && !Flush()) return false;
        }
        crypto::Cleanse(pending_.data(), pending_.size());
        pending_.clear();
        return true;
    }

    bool Flush() {
        if (out_fill_ == 0) return true;
        const bool ok =
            file_->write(reinterpret_cast<const char*>(out_.data()),
                         static_cast<qint64>(out_fill_)) == static_cast<qint64>(out_fill_);
        written_ += out_fill_;
        out_fill_ = 0;
        // The close syncs the file before it replaces the destination: the disk starts
        // now on what is written, instead of on all of it then.
        if (written_ - flushed_ >= kWritebackStep) {
            StartWriteback(file_->handle(), flushed_, written_ - flushed_);
            flushed_ = written_;
        }
        return ok;
    }

    // The file key, sealed under the key that scrypt gave, with the fields before it as
    // associated data. That key is used for this one seal (the salt is fresh), so the
    // fixed nonce is never reused.
    bool SealFileKey() {
        const std::uint8_t nonce[kNonceSize] = {};
        CipherCtx ctx;
        int len = 0;
        int final_len = 0;
        int aad_len = 0;
        const bool ok =
            ctx &&
            EVP_EncryptInit_ex2(ctx.get(), crypto::Aes256Gcm(), wrap_key_.data(), nonce, nullptr) ==
                1 &&
            EVP_EncryptUpdate(ctx.get(), nullptr, &aad_len, header_, kSealedKeyOffset) == 1 &&
            EVP_EncryptUpdate(ctx.get(), header_ + kSealedKeyOffset, &len, file_key_.data(),
                              kFileKeySize) == 1 &&
            EVP_EncryptFinal_ex(ctx.get(), header_ + kSealedKeyOffset + len, &final_len) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize,
                                header_ + kSealTagOffset) == 1;
        return ok && FinishHeader(header_, mac_key_);
    }

    std::unique_ptr<QSaveFile> file_;
    std::uint8_t header_[kHeaderSize] = {};
    Secret<kFileKeySize> file_key_;
    Secret<32> payload_key_;
    Secret<32> mac_key_;
    Secret<32> wrap_key_;
    CipherCtx gcm_;
    std::vector<std::uint8_t> pending_;
    std::vector<std::uint8_t> out_;  // sealed chunks waiting for one write
    std::size_t out_fill_ = 0;
    std::uint64_t position_ = 0;  // plaintext bytes written
    bool room_open_ = false;
    std::uint64_t room_begin_ = 0;
    std::uint64_t room_end_ = 0;
    std::map<std::uint64_t, std::vector<std::uint8_t>> held_;  // chunks waiting for the room
    std::uint64_t written_ = kHeaderSize;                      // bytes handed to the file
    std::uint64_t flushed_ = 0;  // bytes whose writeback has been started
    std::uint64_t chunk_index_ = 0;

    SecretString password_;
    std::uint8_t salt_[kSaltSize] = {};
    ScryptCost kdf_cost_;
    std::thread kdf_thread_;
    bool kdf_ok_ = false;
};

// ----------------------------------------------------------------------------- reader

class Reader final : public Stream {
public:
    bool Open(const std::filesystem::path& path, const Text& password, int level) {
        // Only a regular file: opening a pipe or a device could wait forever.
        std::error_code error;
        if (!std::filesystem::is_regular_file(path, error)) return false;
        file_.setFileName(QString::fromStdU16String(path.u16string()));
        if (!file_.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) return false;
        const std::uint64_t size = static_cast<std::uint64_t>(std::max<qint64>(file_.size(), 0));
        status = ReadHeader(size, password, level);
        return true;
    }

    // Copies up to size bytes of plaintext to out; returns how many.
    std::size_t Read(std::uint8_t* out, std::size_t size) {
        std::size_t done = 0;
        while (done < size && status == CipherFileStatus::Intact) {
            if (plain_pos_ < plain_.size()) {
                const std::size_t take = std::min(size - done, plain_.size() - plain_pos_);
                std::memcpy(out + done, plain_.data() + plain_pos_, take);
                plain_pos_ += take;
                done += take;
                continue;
            }
            if (next_chunk_ >= chunk_count_) break;  // the stream holds no more
            const std::size_t chunk_plain = ChunkPlainSize(next_chunk_);
            if (size - done >= chunk_plain) {
                // A whole chunk wanted: open it straight into the caller's memory.
                if (!OpenChunk(out + done)) break;
                done += chunk_plain;
            } else {
                plain_.resize(chunk_plain);
                plain_pos_ = 0;
                if (!OpenChunk(plain_.data())) break;
            }
        }
        consumed_ += done;
        if (done < size) short_read_ = true;
        return done;
    }

    // A record asked for more than the stream holds.
    void NoteShortRead() { short_read_ = true; }

    std::uint64_t Remaining() const {
        return status == CipherFileStatus::Intact ? plain_total_ - consumed_ : 0;
    }

    bool AtEnd() {
        if (status != CipherFileStatus::Intact || consumed_ != plain_total_ || short_read_) {
            return false;
        }
        // An empty stream's only chunk holds no bytes, so no read has opened it yet.
        while (next_chunk_ < chunk_count_) {
            std::uint8_t none[1];
            if (ChunkPlainSize(next_chunk_) != 0 || !OpenChunk(none)) return false;
        }
        return status == CipherFileStatus::Intact;
    }

    ~Reader() override { crypto::Cleanse(plain_.data(), plain_.size()); }

private:
    CipherFileStatus ReadHeader(std::uint64_t size, const Text& password, int level) {
        std::uint8_t header[kHeaderSize] = {};
        const qint64 got = file_.read(reinterpret_cast<char*>(header), kHeaderSize);
        if (got < static_cast<qint64>(sizeof kIdentifier) ||
            std::memcmp(header, kIdentifier, sizeof kIdentifier) != 0) {
            return CipherFileStatus::Foreign;
        }
        if (got < static_cast<qint64>(kVersionOffset + 2)) return CipherFileStatus::Damaged;
        if (LoadLe(header + kVersionOffset, 2) != kVersion) return CipherFileStatus::Unsupported;
        if (got < static_cast<qint64>(kHeaderSize)) return CipherFileStatus::Damaged;

        std::uint8_t sum[32];
        if (!crypto::Sha256({header, kChecksumOffset}, sum) ||
            !crypto::EqualConstantTime(sum, header + kChecksumOffset, kChecksumSize)) {
            return CipherFileStatus::Damaged;
        }
        const unsigned log_n = header[kLogNOffset];
        const auto r = static_cast<std::uint32_t>(LoadLe(header + kROffset, 4));
        const auto p = static_cast<std::uint32_t>(LoadLe(header + kPOffset, 4));
        if (header[kKdfOffset] != kKdfScrypt || !WithinLevel(log_n, r, p, level)) {
            return CipherFileStatus::Damaged;
        }

        Secret<32> wrap_key;
        if (!crypto::Scrypt(crypto::TextBytes(password), {header + kSaltOffset, kSaltSize},
                            std::uint64_t{1} << log_n, r, p, {wrap_key.data(), wrap_key.size()})) {
            return CipherFileStatus::Damaged;
        }
        Secret<kFileKeySize> file_key;
        if (!OpenFileKey(header, wrap_key, file_key)) return CipherFileStatus::WrongPassword;

        Secret<32> payload_key;
        Secret<32> mac_key;
        std::uint8_t mac[32];
        if (!DeriveSubkeys(file_key, header + kSaltOffset, payload_key, mac_key) ||
            !crypto::HmacSha256(mac_key.span(), {header, kMacOffset}, mac) ||
            !crypto::EqualConstantTime(mac, header + kMacOffset, kMacSize)) {
            return CipherFileStatus::Damaged;
        }
        if (!gcm_ || EVP_DecryptInit_ex2(gcm_.get(), crypto::Aes256Gcm(), payload_key.data(),
                                         nullptr, nullptr) != 1) {
            return CipherFileStatus::Damaged;
        }

        // The file's size fixes the chunks: all but the last are full, the last holds
        // at least one byte unless it is the only one.
        const std::uint64_t body = size - kHeaderSize;
        if (body < kTagSize) return CipherFileStatus::Damaged;
        chunk_count_ = (body + kSealedChunkSize - 1) / kSealedChunkSize;
        last_sealed_size_ = body - (chunk_count_ - 1) * kSealedChunkSize;
        if (last_sealed_size_ < kTagSize || (last_sealed_size_ == kTagSize && chunk_count_ > 1)) {
            return CipherFileStatus::Damaged;
        }
        plain_total_ = body - chunk_count_ * kTagSize;
        return CipherFileStatus::Intact;
    }

    bool OpenFileKey(const std::uint8_t* header, const Secret<32>& wrap_key,
                     Secret<kFileKeySize>& file_key) {
        const std::uint8_t nonce[kNonceSize] = {};
        CipherCtx ctx;
        int len = 0;
        int final_len = 0;
        int aad_len = 0;
        std::uint8_t tag[kTagSize];
        std::memcpy(tag, header + kSealTagOffset, kTagSize);
        return ctx &&
               EVP_DecryptInit_ex2(ctx.get(), crypto::Aes256Gcm(), wrap_key.data(), nonce,
                                   nullptr) == 1 &&
               EVP_DecryptUpdate(ctx.get(), nullptr, &aad_len, header, kSealedKeyOffset) == 1 &&
               EVP_DecryptUpdate(ctx.get(), file_key.data(), &len, header + kSealedKeyOffset,
                                 kFileKeySize) == 1 &&
               EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag) == 1 &&
               EVP_DecryptFinal_ex(ctx.get(), file_key.data() + len, &final_len) == 1;
    }

    std::size_t ChunkPlainSize(std::uint64_t index) const {
        const std::uint64_t sealed =
            index + 1 < chunk_count_ ? kSealedChunkSize : last_sealed_size_;
        return static_cast<std::size_t>(sealed - kTagSize);
    }

    // The next chunk's sealed bytes, reading ahead a few chunks at a time.
    const std::uint8_t* NextSealed(std::size_t sealed_size) {
        if (sealed_pos_ + sealed_size > sealed_.size()) {
            const std::uint64_t left =
                static_cast<std::uint64_t>(chunk_count_ - next_chunk_ - 1) * kSealedChunkSize +
                last_sealed_size_;
            const std::size_t want = static_cast<std::size_t>(
                std::min<std::uint64_t>(left, kIoChunks * kSealedChunkSize));
            sealed_.resize(want);
            sealed_pos_ = 0;
            if (file_.read(reinterpret_cast<char*>(sealed_.data()), static_cast<qint64>(want)) !=
                static_cast<qint64>(want)) {
                sealed_.clear();
                return nullptr;  // the file changed under us
            }
        }
        const std::uint8_t* at = sealed_.data() + sealed_pos_;
        sealed_pos_ += sealed_size;
        return at;
    }

    // Opens the next chunk into out, which has room for its plaintext.
    bool OpenChunk(std::uint8_t* out) {
        const std::size_t plain_size = ChunkPlainSize(next_chunk_);
        const bool last = next_chunk_ + 1 == chunk_count_;
        const std::uint8_t* sealed = NextSealed(plain_size + kTagSize);
        if (sealed == nullptr || !Unseal(sealed, plain_size, last, out)) {
            crypto::Cleanse(out, plain_size);
            status = CipherFileStatus::Damaged;
            return false;
        }
        ++next_chunk_;
        return true;
    }

    bool Unseal(const std::uint8_t* sealed, std::size_t plain_size, bool last, std::uint8_t* out) {
        std::uint8_t nonce[kNonceSize];
        ChunkNonce(next_chunk_, last, nonce);
        std::uint8_t tag[kTagSize];
        std::memcpy(tag, sealed + plain_size, kTagSize);
        int len = 0;
        int final_len = 0;
        return EVP_DecryptInit_ex2(gcm_.get(), nullptr, nullptr, nonce, nullptr) == 1 &&
               (plain_size == 0 || EVP_DecryptUpdate(gcm_.get(), out, &len, sealed,
                                                     static_cast<int>(plain_size)) == 1) &&
               EVP_CIPHER_CTX_ctrl(gcm_.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag) == 1 &&
               EVP_DecryptFinal_ex(gcm_.get(), out + len, &final_len) == 1;
    }

    QFile file_;
    CipherCtx gcm_;
    std::uint64_t chunk_count_ = 0;
    std::uint64_t last_sealed_size_ = 0;
    std::uint64_t plain_total_ = 0;
    std::uint64_t consumed_ = 0;
    std::uint64_t next_chunk_ = 0;
    std::vector<std::uint8_t> sealed_;
    std::size_t sealed_pos_ = 0;
    std::vector<std::uint8_t> plain_;
    std::size_t plain_pos_ = 0;
    bool short_read_ = false;
};

// ----------------------------------------------------------------------------- handles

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

Writer* AsWriter(Stream* stream) { return dynamic_cast<Writer*>(stream); }
Reader* AsReader(Stream* stream) { return dynamic_cast<Reader*>(stream); }

std::size_t ReadInto(FileNumber file, std::uint8_t* out, std::size_t size) {
    const auto stream = Streams().Find(file);
    Reader* reader = AsReader(stream.get());
    return reader != nullptr ? reader->Read(out, size) : 0;
}

}  // namespace

FileNumber OpenCipherFile(const std::filesystem::path& path, int mode, const Text& password,
                          int level) {
    if (level < kMinCipherFileLevel || level > kMaxCipherFileLevel ||
        !crypto::PrimitivesPassSelfTest()) {
        return 0;
    }
    if (mode == kCipherFileWrite) {
        auto writer = std::make_shared<Writer>();
        if (!writer->Open(path, password, level)) return 0;
        return Streams().Add(std::move(writer));
    }
    if (mode == kCipherFileRead) {
        auto reader = std::make_shared<Reader>();
        if (!reader->Open(path, password, level)) return 0;
        return Streams().Add(std::move(reader));
    }
    return 0;
}

CipherFileStatus GetCipherFileStatus(FileNumber file) {
    const auto stream = Streams().Find(file);
    return stream ? stream->status : CipherFileStatus::Damaged;
}

bool WriteBytes(FileNumber file, std::span<const std::uint8_t> bytes) {
    const auto stream = Streams().Find(file);
    Writer* writer = AsWriter(stream.get());
    return writer != nullptr && writer->Write(bytes);
}

bool ReserveBytes(FileNumber file, std::size_t size) {
    const auto stream = Streams().Find(file);
    Writer* writer = AsWriter(stream.get());
    return writer != nullptr && writer->Reserve(size);
}

bool FillReservedBytes(FileNumber file, std::span<const std::uint8_t> bytes) {
    const auto stream = Streams().Find(file);
    Writer* writer = AsWriter(stream.get());
    return writer != nullptr && writer->Fill(bytes);
}

bool WriteInt32(FileNumber file, std::int32_t value) {
    std::uint8_t bytes[4];
    StoreLe(bytes, static_cast<std::uint32_t>(value), 4);
    return WriteBytes(file, bytes);
}

bool WriteByteBuffer(FileNumber file, const ByteBuffer& buffer) {
    std::uint8_t length[8];
    StoreLe(length, buffer.size(), 8);
    return WriteBytes(file, length) && WriteBytes(file, buffer);
}

bool WriteText(FileNumber file, const Text& text) {
    return WriteBytes(file, crypto::AsBytes(crypto::TextBytes(text)));
}

std::int32_t ReadInt32(FileNumber file) {
    std::uint8_t bytes[4];
    if (ReadInto(file, bytes, 4) != 4) return 0;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(LoadLe(bytes, 4)));
}

void ReadByteBuffer(FileNumber file, ByteBuffer& buffer, const PieceObserver& on_piece) {
    buffer.clear();
    const auto stream = Streams().Find(file);
    Reader* reader = AsReader(stream.get());
    if (reader == nullptr) return;
    std::uint8_t length_bytes[8];
    if (reader->Read(length_bytes, 8) != 8) return;
    // A length beyond what the stream holds is a short read, never an allocation of
    // that size.
    const std::uint64_t stored_length = LoadLe(length_bytes, 8);
    const std::uint64_t length = std::min(stored_length, reader->Remaining());
    if (length < stored_length) reader->NoteShortRead();
    buffer.shrink_to_fit();
    buffer.reserve(static_cast<std::size_t>(length));
    AdviseLargeBuffer(buffer.data(), buffer.capacity());
    while (buffer.size() < length) {
        const std::size_t at = buffer.size();
        const std::size_t piece =
            static_cast<std::size_t>(std::min<std::uint64_t>(length - at, kChunkSize));
        buffer.resize(at + piece);
        const std::size_t got = reader->Read(buffer.data() + at, piece);
        if (got != piece) buffer.resize(at + got);
        if (got != 0 && on_piece) on_piece({buffer.data() + at, got});
        if (got != piece) break;
    }
}

ByteBuffer ReadByteBuffer(FileNumber file) {
    ByteBuffer buffer;
    ReadByteBuffer(file, buffer, nullptr);
    return buffer;
}

Text ReadText(FileNumber file, std::size_t n) {
    const auto stream = Streams().Find(file);
    Reader* reader = AsReader(stream.get());
    if (reader == nullptr) return {};
    const std::uint64_t remaining = reader->Remaining();
    if (n > remaining) reader->NoteShortRead();
    Text text(static_cast<std::size_t>(std::min<std::uint64_t>(n, remaining)), '\0');
    text.resize(reader->Read(reinterpret_cast<std::uint8_t*>(text.data()), text.size()));
    return text;
}

bool CipherFileAtEnd(FileNumber file) {
    const auto stream = Streams().Find(file);
    Reader* reader = AsReader(stream.get());
    return reader != nullptr && reader->AtEnd();
}

bool CloseCipherFile(FileNumber file) {
    const auto stream = Streams().Remove(file);
    if (!stream) return false;
    if (Writer* writer = AsWriter(stream.get())) return writer->Close();
    return stream->status == CipherFileStatus::Intact;
}

void DiscardCipherFile(FileNumber file) {
    const auto stream = Streams().Remove(file);
    if (Writer* writer = AsWriter(stream.get())) writer->Abandon();
}

}  // namespace lanxiu
