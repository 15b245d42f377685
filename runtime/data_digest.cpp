/*
 * Turns data into a short text fingerprint, the first half of its SHA-256 in hex, in one call or
 * piece by piece. A DataDigester takes its pieces in order and then one Finish, and gives the same
 * text as DataDigest over the joined bytes. Both require the self-test first and report failures
 * as exceptions.
 */
#include "runtime/data_digest.h"

#include <openssl/evp.h>

#include <memory>

#include "runtime/crypto_core.h"
#include "runtime/openssl_handles.h"

namespace lanxiu {
namespace {

Text DigestText(const std::uint8_t (&hash)[32]) {
    static constexpr char kHex[] = "0123456789abcdef";
    Text digest(32, '0');
    // Sixteen of the 32 hash bytes fill the 32 characters, high half first: 0xba becomes "ba".
    for (int i = 0; i < 16; ++i) {
        digest[2 * i] = kHex[hash[i] >> 4];
        digest[2 * i + 1] = kHex[hash[i] & 0xf];
    }
    return digest;
}

}  // namespace

Text DataDigest(std::span<const std::uint8_t> data) {
    crypto::RequirePrimitives();
    std::uint8_t hash[32];
    if (!crypto::Sha256(data, hash)) crypto::ThrowLibraryFailure();
    return DigestText(hash);
}

struct DataDigester::State {
    EVP_MD_CTX* ctx = nullptr;
    ~State() { EVP_MD_CTX_free(ctx); }
};

DataDigester::DataDigester() : state_(std::make_unique<State>()) {
    crypto::RequirePrimitives();
    state_->ctx = EVP_MD_CTX_new();
    if (state_->ctx == nullptr ||
        EVP_DigestInit_ex2(state_->ctx, crypto::Sha256Md(), nullptr) != 1) {
        crypto::ThrowLibraryFailure();
    }
}

DataDigester::~DataDigester() = default;

void DataDigester::Update(std::span<const std::uint8_t> piece) {
    // An empty piece changes nothing and is skipped, so its possibly null pointer never reaches
    // OpenSSL.
    if (!piece.empty() && EVP_DigestUpdate(state_->ctx, piece.data(), piece.size()) != 1) {
        crypto::ThrowLibraryFailure();
    }
}

// Finalizes the context, and nothing here starts it again, so neither Update nor Finish may
// follow.
Text DataDigester::Finish() {
    std::uint8_t hash[32];
    unsigned int len = 0;
    if (EVP_DigestFinal_ex(state_->ctx, hash, &len) != 1 || len != 32) crypto::ThrowLibraryFailure();
    return DigestText(hash);
}

bool DigestsEqual(std::string_view a, std::string_view b) {
    // Letter case counts, which suits the lower-case output of DigestText.
    return a.size() == b.size() && crypto::EqualConstantTime(a.data(), b.data(), a.size());
}

Text DataDigest(const ByteBuffer& data) {
    return DataDigest(std::span<const std::uint8_t>(data.data(), data.size()));
}

}  // namespace lanxiu
