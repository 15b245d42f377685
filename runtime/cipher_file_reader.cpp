#include <openssl/evp.h>

#include <QFile>
#include <algorithm>
#include <cstring>
#include <vector>

#include "fileio/whole_file.h"
#include "runtime/cipher_file_header.h"
#include "runtime/cipher_file_stream.h"
#include "runtime/crypto_core.h"
#include "runtime/openssl_handles.h"

namespace lanxiu::cipher_file_detail {
namespace {

using crypto::CipherCtx;

// Reads the header, opens the file key with the password, and then opens the chunks
// one by one as the records are read, reading ahead a few chunks at a time.
class Reader final : public Stream {
public:
    bool Open(const std::filesystem::path& path, const Text& password, int level) {
        // Only a regular file: opening a pipe or a device could wait forever.
        if (!OpenRegularFile(path, file_)) return false;
        const std::uint64_t size = static_cast<std::uint64_t>(std::max<qint64>(file_.size(), 0));
        status = ReadHeader(size, password, level);
        return true;
    }

    // Copies up to size bytes of plaintext to out; returns how many.
    std::size_t Read(std::uint8_t* out, std::size_t size) override {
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
    void NoteShortRead() override { short_read_ = true; }

    std::uint64_t Remaining() const override {
        return status == CipherFileStatus::Intact ? plain_total_ - consumed_ : 0;
    }

    bool AtEnd() override {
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

    bool Close() override { return status == CipherFileStatus::Intact; }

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

        Secret wrap_key{32};
        switch (crypto::ScryptDerive(crypto::TextBytes(password), {header + kSaltOffset, kSaltSize},
                                     std::uint64_t{1} << log_n, r, p,
                                     {wrap_key.data(), wrap_key.size()})) {
            case crypto::KdfOutcome::Ok:
                break;
            case crypto::KdfOutcome::OutOfMemory:
                return CipherFileStatus::OutOfMemory;
            case crypto::KdfOutcome::Failed:
                // The parameters passed the cap above: the library itself failed.
                crypto::ThrowLibraryFailure();
        }
        Secret file_key{kFileKeySize};
        if (!OpenFileKey(header, wrap_key, file_key)) return CipherFileStatus::WrongPassword;

        Secret payload_key{32};
        Secret mac_key{32};
        if (!DeriveSubkeys(file_key, header + kSaltOffset, payload_key, mac_key) ||
            !HeaderMacMatches(header, mac_key)) {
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

}  // namespace

std::unique_ptr<Stream> OpenReader(const std::filesystem::path& path, const Text& password,
                                   int level) {
    auto reader = std::make_unique<Reader>();
    if (!reader->Open(path, password, level)) return nullptr;
    return reader;
}

}  // namespace lanxiu::cipher_file_detail
