/*
 * Reads an enciphered file back: it checks the header, derives the keys from the password, and
 * then opens sealed chunks in order as plaintext is asked for. Open has to run before the first
 * Read, since it sets the chunk counts and the cipher key that the rest relies on. Sealed bytes
 * pass from the device through sealed_ to Unseal, and from there either straight to the caller or
 * through plain_ when only part of a chunk is wanted. A failed chunk sets the status to Damaged,
 * which ends this and later reads.
 */
#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <vector>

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
    explicit Reader(std::unique_ptr<CipherDevice> source)
        : source_(std::move(source)), file_(source_->device()) {}

    void Open(const Text& password, int level) {
        const std::uint64_t size = static_cast<std::uint64_t>(std::max<qint64>(file_.size(), 0));
        status = ReadHeader(size, password, level);
    }

    // Copies up to size bytes of plaintext to out; returns how many.
    std::size_t Read(std::uint8_t* out, std::size_t size) override {
        std::size_t done = 0;
        // Reading 70000 bytes from the start of a long stream opens the first chunk directly into
        // out (65536 bytes), then the second into plain_, from which the next round copies the
        // remaining 4464.
        while (done < size && status == CipherFileStatus::Intact) {
            if (plainPos_ < plain_.size()) {
                const std::size_t take = std::min(size - done, plain_.size() - plainPos_);
                std::memcpy(out + done, plain_.data() + plainPos_, take);
                plainPos_ += take;
                done += take;
                continue;
            }
            if (nextChunk_ >= chunkCount_) break;  // the stream holds no more
            const std::size_t chunkPlain = ChunkPlainSize(nextChunk_);
            if (size - done >= chunkPlain) {
                // A whole chunk wanted: open it straight into the caller's memory.
                if (!OpenChunk(out + done)) break;
                // Counted only once the chunk has authenticated, so the returned size never covers
                // bytes of a failed chunk.
                done += chunkPlain;
            } else {
                plain_.resize(chunkPlain);
                plainPos_ = 0;
                if (!OpenChunk(plain_.data())) break;
            }
        }
        consumed_ += done;
        if (done < size) shortRead_ = true;
        return done;
    }

    // A record asked for more than the stream holds.
    void NoteShortRead() override { shortRead_ = true; }

    std::uint64_t Remaining() const override {
        // consumed_ counts bytes handed out, so plaintext still waiting in plain_ is part of what
        // remains.
        return status == CipherFileStatus::Intact ? plainTotal_ - consumed_ : 0;
    }

    bool AtEnd() override {
        // In a stream that is not empty the last chunk holds at least one byte, so consumed_ can
        // reach plainTotal_ only after that chunk, with its last-chunk flag, has been
        // authenticated.
        if (status != CipherFileStatus::Intact || consumed_ != plainTotal_ || shortRead_) {
            return false;
        }
        // An empty stream's only chunk holds no bytes, so no read has opened it yet.
        while (nextChunk_ < chunkCount_) {
            std::uint8_t none[1];
            if (ChunkPlainSize(nextChunk_) != 0 || !OpenChunk(none)) return false;
        }
        return status == CipherFileStatus::Intact;
    }

    // Does not ask whether everything was read; AtEnd answers that and has to be called before
    // closing.
    bool Close() override { return status == CipherFileStatus::Intact; }

private:
    CipherFileStatus ReadHeader(std::uint64_t size, const Text& password, int level) {
        std::uint8_t header[kHeaderSize] = {};
        const qint64 got = file_.read(reinterpret_cast<char*>(header), kHeaderSize);
        if (got < static_cast<qint64>(sizeof kIdentifier) ||
            std::memcmp(header, kIdentifier, sizeof kIdentifier) != 0) {
            return CipherFileStatus::Foreign;
        }
        if (got < static_cast<qint64>(kVersionOffset + 2)) return CipherFileStatus::Damaged;
        // Checked before the full header length, so that another version with a shorter header is
        // still reported as Unsupported.
        if (LoadLe(header + kVersionOffset, 2) != kVersion) return CipherFileStatus::Unsupported;
        if (got < static_cast<qint64>(kHeaderSize)) return CipherFileStatus::Damaged;

        std::uint8_t sum[32];
        // Comes before the password is tried: a flipped bit in the salt would otherwise derive
        // another key and be reported as WrongPassword.
        if (!crypto::Sha256({header, kChecksumOffset}, sum) ||
            !crypto::EqualConstantTime(sum, header + kChecksumOffset, kChecksumSize)) {
            return CipherFileStatus::Damaged;
        }
        const unsigned logN = header[kLogNOffset];
        const auto r = static_cast<std::uint32_t>(LoadLe(header + kROffset, 4));
        const auto p = static_cast<std::uint32_t>(LoadLe(header + kPOffset, 4));
        // Has to pass before logN is used: the byte can be as large as 255, and shifting a 64-bit
        // value by 64 or more is undefined.
        if (header[kKdfOffset] != kKdfScrypt || !WithinLevel(logN, r, p, level)) {
            return CipherFileStatus::Damaged;
        }

        Secret wrapKey{32};
        if (!crypto::ScryptDerive(crypto::TextBytes(password), {header + kSaltOffset, kSaltSize},
                                  std::uint64_t{1} << logN, r, p,
                                  {wrapKey.data(), wrapKey.size()})) {
            // The parameters passed the cap above: the library itself failed.
            crypto::ThrowLibraryFailure();
        }
        Secret fileKey{kFileKeySize};
        if (!OpenFileKey(header, wrapKey, fileKey)) return CipherFileStatus::WrongPassword;

        Secret payloadKey{32};
        Secret macKey{32};
        // The MAC's key comes from the file key, so this check can only follow the opening of that
        // key.
        if (!DeriveSubkeys(fileKey, header + kSaltOffset, payloadKey, macKey) ||
            !HeaderMacMatches(header, macKey)) {
            return CipherFileStatus::Damaged;
        }
        // Sets the cipher and key once for the whole stream; Unseal then sets just a nonce for
        // each chunk.
        if (!gcm_ || EVP_DecryptInit_ex2(gcm_.get(), crypto::Aes256Gcm(), payloadKey.data(),
                                         nullptr, nullptr) != 1) {
            return CipherFileStatus::Damaged;
        }

        // The file's size fixes the chunks: all but the last are full, the last holds
        // at least one byte unless it is the only one.
        const std::uint64_t body = size - kHeaderSize;
        if (body < kTagSize) return CipherFileStatus::Damaged;
        // Rounds up. For 65537 bytes of plaintext the body is 65552 + 17 = 65569 bytes, which
        // gives 2 chunks, a last sealed size of 17 and a plainTotal_ of 65569 - 32 = 65537.
        chunkCount_ = (body + kSealedChunkSize - 1) / kSealedChunkSize;
        lastSealedSize_ = body - (chunkCount_ - 1) * kSealedChunkSize;
        if (lastSealedSize_ < kTagSize || (lastSealedSize_ == kTagSize && chunkCount_ > 1)) {
            return CipherFileStatus::Damaged;
        }
        plainTotal_ = body - chunkCount_ * kTagSize;
        return CipherFileStatus::Intact;
    }

    std::size_t ChunkPlainSize(std::uint64_t index) const {
        const std::uint64_t sealed =
            index + 1 < chunkCount_ ? kSealedChunkSize : lastSealedSize_;
        return static_cast<std::size_t>(sealed - kTagSize);
    }

    // The next chunk's sealed bytes, reading ahead a few chunks at a time.
    const std::uint8_t* NextSealed(std::size_t sealedSize) {
        // Each refill holds whole chunks, so this is true only when the buffer is used up. A file
        // of 40 chunks is read as 16, 16 and 8.
        if (sealedPos_ + sealedSize > sealed_.size()) {
            const std::uint64_t left =
                static_cast<std::uint64_t>(chunkCount_ - nextChunk_ - 1) * kSealedChunkSize +
                lastSealedSize_;
            const std::size_t want = static_cast<std::size_t>(
                std::min<std::uint64_t>(left, kIoChunks * kSealedChunkSize));
            sealed_.resize(want);
            sealedPos_ = 0;
            if (file_.read(reinterpret_cast<char*>(sealed_.data()), static_cast<qint64>(want)) !=
                static_cast<qint64>(want)) {
                sealed_.clear();
                return nullptr;  // the file changed under us
            }
        }
        // Points into sealed_, so it holds only until the next refill.
        const std::uint8_t* at = sealed_.data() + sealedPos_;
        sealedPos_ += sealedSize;
        return at;
    }

    // Opens the next chunk into out, which has room for its plaintext.
    bool OpenChunk(std::uint8_t* out) {
        const std::size_t plainSize = ChunkPlainSize(nextChunk_);
        const bool last = nextChunk_ + 1 == chunkCount_;
        const std::uint8_t* sealed = NextSealed(plainSize + kTagSize);
        if (sealed == nullptr || !Unseal(sealed, plainSize, last, out)) {
            // GCM decryption writes plaintext before the tag is checked, so out may already hold
            // unauthenticated bytes.
            WipeMemory(out, plainSize);
            status = CipherFileStatus::Damaged;
            return false;
        }
        // Moves on only after success, because both the nonce and the count of bytes left to read
        // are taken from nextChunk_.
        ++nextChunk_;
        return true;
    }

    bool Unseal(const std::uint8_t* sealed, std::size_t plainSize, bool last, std::uint8_t* out) {
        std::uint8_t nonce[kNonceSize];
        // The counter and flag are not stored with the chunk but computed from its expected place,
        // so a chunk that was moved, or a file cut at a chunk boundary, fails the tag check.
        ChunkNonce(nextChunk_, last, nonce);
        std::uint8_t tag[kTagSize];
        std::memcpy(tag, sealed + plainSize, kTagSize);
        int len = 0;
        int finalLen = 0;
        return EVP_DecryptInit_ex2(gcm_.get(), nullptr, nullptr, nonce, nullptr) == 1 &&
               (plainSize == 0 || EVP_DecryptUpdate(gcm_.get(), out, &len, sealed,
                                                     static_cast<int>(plainSize)) == 1) &&
               EVP_CIPHER_CTX_ctrl(gcm_.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag) == 1 &&
               EVP_DecryptFinal_ex(gcm_.get(), out + len, &finalLen) == 1;
    }

    // Must stay declared before file_, whose initialiser calls source_->device(); members are
    // initialised in declaration order.
    std::unique_ptr<CipherDevice> source_;
    QIODevice& file_;
    CipherCtx gcm_;
    std::uint64_t chunkCount_ = 0;
    std::uint64_t lastSealedSize_ = 0;
    std::uint64_t plainTotal_ = 0;
    std::uint64_t consumed_ = 0;
    std::uint64_t nextChunk_ = 0;
    std::vector<std::uint8_t> sealed_;
    std::size_t sealedPos_ = 0;
    ByteBuffer plain_;
    std::size_t plainPos_ = 0;
    bool shortRead_ = false;
};

}  // namespace

std::unique_ptr<Stream> OpenReader(std::unique_ptr<CipherDevice> device, const Text& password,
                                   int level) {
    auto reader = std::make_unique<Reader>(std::move(device));
    // Derives the key on the calling thread. A refused header shows in the reader's status, not as
    // a null result; if this throws, the reader and its device are released.
    reader->Open(password, level);
    return reader;
}

}  // namespace lanxiu::cipher_file_detail
