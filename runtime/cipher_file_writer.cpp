#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <vector>

#include "fileio/background_writer.h"
#include "runtime/cipher_file_header.h"
#include "runtime/cipher_file_kdf.h"
#include "runtime/cipher_file_stream.h"
#include "runtime/crypto_core.h"
#include "runtime/openssl_handles.h"

namespace lanxiu::cipher_file_detail {
namespace {

using crypto::CipherCtx;

// Writes the records as sealed chunks into the device, leaving room for the header,
// which is written last, once the key derivation is done.
class Writer final : public Stream {
public:
    explicit Writer(std::unique_ptr<CipherDevice> target) : target_(std::move(target)) {}
    ~Writer() override { Abandon(); }

    bool Open(const Text& password, int level) {
        const ScryptCost cost = CostOfLevel(level);
        std::memcpy(header_, kIdentifier, sizeof kIdentifier);
        StoreLe(header_ + kVersionOffset, kVersion, 2);
        header_[kKdfOffset] = kKdfScrypt;
        header_[kLogNOffset] = static_cast<std::uint8_t>(14 + level);
        StoreLe(header_ + kROffset, cost.r, 4);
        StoreLe(header_ + kPOffset, cost.p, 4);
        if (RAND_bytes(header_ + kSaltOffset, kSaltSize) != 1 ||
            RAND_priv_bytes(fileKey_.data(), kFileKeySize) != 1 ||
            !DeriveSubkeys(fileKey_, header_ + kSaltOffset, payloadKey_, macKey_) || !gcm_ ||
            EVP_EncryptInit_ex2(gcm_.get(), crypto::Aes256Gcm(), payloadKey_.data(), nullptr,
                                nullptr) != 1) {
            return false;
        }
        // Room for the header, written last, once the key derivation is done.
        const std::uint8_t placeholder[kHeaderSize] = {};
        if (target_->device().write(reinterpret_cast<const char*>(placeholder), kHeaderSize) !=
            static_cast<qint64>(kHeaderSize)) {
            return false;
        }
        pending_.reserve(kChunkSize);
        sink_.emplace(target_->device(), BackgroundWriter::Content::Enciphered);
        out_.resize(kIoChunks * kSealedChunkSize);

        kdf_.Start(crypto::TextBytes(password), header_ + kSaltOffset, cost);
        return true;
    }

    bool Write(std::span<const std::uint8_t> bytes) override {
        if (status != CipherFileStatus::Intact) return false;
        while (!bytes.empty()) {
            // A full chunk is sealed only when more data follows it: the last chunk
            // carries its own flag.
            if (pending_.size() == kChunkSize) {
                if (!SealOrHoldPending()) return Fail();
            }
            if (pending_.empty() && bytes.size() > kChunkSize &&
                (!roomOpen_ || position_ >= roomEnd_)) {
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
    bool Reserve(std::size_t size) override {
        if (status != CipherFileStatus::Intact || roomOpen_) return false;
        roomBegin_ = position_;
        roomEnd_ = position_ + size;
        roomOpen_ = true;
        return Write(std::vector<std::uint8_t>(size));
    }

    bool Fill(std::span<const std::uint8_t> bytes) override {
        if (status != CipherFileStatus::Intact || !roomOpen_ ||
            bytes.size() != roomEnd_ - roomBegin_) {
            return false;
        }
        for (std::uint64_t at = roomBegin_; at < roomEnd_; ++at) {
            const std::uint64_t index = at / kChunkSize;
            auto& chunk = index == chunkIndex_ ? pending_ : held_.at(index);
            chunk[static_cast<std::size_t>(at % kChunkSize)] = bytes[at - roomBegin_];
        }
        roomOpen_ = false;
        if (held_.empty()) return true;
        // The held chunks go to their places; then writing goes on at the end. The
        // device is the helper's until everything queued is written.
        if (!Flush() || !sink_->Drain()) return Fail();
        const qint64 end = target_->device().pos();
        std::vector<std::uint8_t> sealed(kSealedChunkSize);
        for (auto& [index, plain] : held_) {
            const qint64 at = static_cast<qint64>(kHeaderSize + index * kSealedChunkSize);
            if (!SealInto(index, plain.data(), kChunkSize, false, sealed.data()) ||
                !target_->device().seek(at) ||
                target_->device().write(reinterpret_cast<const char*>(sealed.data()),
                             static_cast<qint64>(kSealedChunkSize)) !=
                    static_cast<qint64>(kSealedChunkSize)) {
                return Fail();
            }
            WipeMemory(plain.data(), plain.size());
        }
        held_.clear();
        return target_->device().seek(end) || Fail();
    }

    bool Close() override {
        if (status != CipherFileStatus::Intact || roomOpen_) {
            Abandon();
            return false;
        }
        const bool sealed = Seal(pending_.data(), pending_.size(), true) && Flush() && sink_->Drain();
        WipeMemory(pending_.data(), pending_.size());
        // Throws std::bad_alloc when scrypt had no memory; the writer is then abandoned
        // as it is dropped.
        const bool derived = kdf_.Finish();
        if (!sealed || !derived ||
            !SealHeader(header_, kdf_.key(), fileKey_, macKey_) || !target_->device().seek(0) ||
            target_->device().write(reinterpret_cast<const char*>(header_), kHeaderSize) !=
                static_cast<qint64>(kHeaderSize) ||
            !target_->Commit()) {
            Abandon();
            return false;
        }
        return true;
    }

    void Abandon() override {
        kdf_.Stop();
        sink_.reset();  // drops what is queued; the device is free again
        target_->Cancel();
        WipeMemory(pending_.data(), pending_.size());
        for (auto& [index, plain] : held_) WipeMemory(plain.data(), plain.size());
    }

private:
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
        int finalLen = 0;
        return EVP_EncryptInit_ex2(gcm_.get(), nullptr, nullptr, nonce, nullptr) == 1 &&
               (size == 0 ||
                EVP_EncryptUpdate(gcm_.get(), sealed, &len, plain, static_cast<int>(size)) == 1) &&
               EVP_EncryptFinal_ex(gcm_.get(), sealed + len, &finalLen) == 1 &&
               EVP_CIPHER_CTX_ctrl(gcm_.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, sealed + size) == 1;
    }

    // Seals the next chunk into the output.
    bool Seal(const std::uint8_t* plain, std::size_t size, bool last) {
        if (!SealInto(chunkIndex_++, plain, size, last, out_.data() + outFill_)) return false;
        outFill_ += size + kTagSize;
        // Room for one more chunk, or out to disk.
        return outFill_ + kSealedChunkSize <= out_.size() || Flush();
    }

    // The full pending chunk, followed by more data: sealed, or held while it overlaps
    // an open room (its place in the file is kept with zeros).
    bool SealOrHoldPending() {
        const std::uint64_t begin = chunkIndex_ * kChunkSize;
        const bool inRoom = roomOpen_ && begin < roomEnd_ && roomBegin_ < begin + kChunkSize;
        if (!inRoom) {
            if (!Seal(pending_.data(), kChunkSize, false)) return false;
        } else {
            held_[chunkIndex_++] = pending_;
            std::memset(out_.data() + outFill_, 0, kSealedChunkSize);
            outFill_ += kSealedChunkSize;
            if (outFill_ + kSealedChunkSize > out_.size() && !Flush()) return false;
        }
        WipeMemory(pending_.data(), pending_.size());
        pending_.clear();
        return true;
    }

    // Hands the sealed chunks to the helper that writes them, and takes a fresh buffer.
    bool Flush() {
        if (outFill_ == 0) return true;
        out_.resize(outFill_);
        sink_->Write(std::move(out_));
        out_ = sink_->Spare();
        out_.resize(kIoChunks * kSealedChunkSize);
        outFill_ = 0;
        return true;
    }

    std::unique_ptr<CipherDevice> target_;
    std::uint8_t header_[kHeaderSize] = {};
    Secret fileKey_{kFileKeySize};
    Secret payloadKey_{32};
    Secret macKey_{32};
    CipherCtx gcm_;
    ByteBuffer pending_;
    ByteBuffer out_;  // sealed chunks waiting for one write
    std::size_t outFill_ = 0;
    std::uint64_t position_ = 0;  // plaintext bytes written
    bool roomOpen_ = false;
    std::uint64_t roomBegin_ = 0;
    std::uint64_t roomEnd_ = 0;
    std::map<std::uint64_t, ByteBuffer> held_;  // chunks waiting for the room
    std::uint64_t chunkIndex_ = 0;

    BackgroundKdf kdf_;
    std::optional<BackgroundWriter> sink_;  // after target_: it ends first
};

}  // namespace

std::unique_ptr<Stream> OpenWriter(std::unique_ptr<CipherDevice> device, const Text& password,
                                   int level) {
    auto writer = std::make_unique<Writer>(std::move(device));
    if (!writer->Open(password, level)) return nullptr;
    return writer;
}

}  // namespace lanxiu::cipher_file_detail
