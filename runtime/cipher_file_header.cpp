#include "runtime/cipher_file_header.h"

#include <openssl/evp.h>

#include <cstring>
#include <string_view>

#include "runtime/crypto_core.h"
#include "runtime/openssl_handles.h"

namespace lanxiu::cipher_file_detail {

using crypto::CipherCtx;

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

bool DeriveSubkeys(const Secret& fileKey, const std::uint8_t* salt, Secret& payloadKey,
                   Secret& macKey) {
    const std::string_view saltView(reinterpret_cast<const char*>(salt), kSaltSize);
    return crypto::Hkdf(fileKey.span(), saltView, kPayloadKeyInfo,
                        {payloadKey.data(), payloadKey.size()}) &&
           crypto::Hkdf(fileKey.span(), saltView, kHeaderMacKeyInfo,
                        {macKey.data(), macKey.size()});
}

ScryptCost CostOfLevel(int level) { return {std::uint64_t{1} << (14 + level), kScryptR, kScryptP}; }

bool WithinLevel(unsigned logN, std::uint32_t r, std::uint32_t p, int level) {
    if (logN < 1 || logN > 40 || r < 1 || p < 1) return false;
    const ScryptCost cap = CostOfLevel(level);
    const std::uint64_t memoryCap = cap.n * cap.r;
    const std::uint64_t workCap = memoryCap * cap.p;
    const std::uint64_t n = std::uint64_t{1} << logN;
    // Each factor is checked before the products, which then cannot overflow.
    if (n > memoryCap || r > memoryCap || n * r > memoryCap) return false;
    return n * r * p <= workCap;
}

// That wrap key seals this one file key (the salt is fresh), so the fixed nonce is
// never reused.
bool SealHeader(Header& header, const Secret& wrapKey, const Secret& fileKey,
                const Secret& macKey) {
    const std::uint8_t nonce[kNonceSize] = {};
    CipherCtx ctx;
    int len = 0;
    int finalLen = 0;
    int aadLen = 0;
    const bool sealed =
        ctx &&
        EVP_EncryptInit_ex2(ctx.get(), crypto::Aes256Gcm(), wrapKey.data(), nonce, nullptr) ==
            1 &&
        EVP_EncryptUpdate(ctx.get(), nullptr, &aadLen, header, kSealedKeyOffset) == 1 &&
        EVP_EncryptUpdate(ctx.get(), header + kSealedKeyOffset, &len, fileKey.data(),
                          kFileKeySize) == 1 &&
        EVP_EncryptFinal_ex(ctx.get(), header + kSealedKeyOffset + len, &finalLen) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, header + kSealTagOffset) ==
            1;
    if (!sealed) return false;
    std::uint8_t mac[32];
    std::uint8_t sum[32];
    if (!crypto::HmacSha256(macKey.span(), {header, kMacOffset}, mac)) return false;
    std::memcpy(header + kMacOffset, mac, kMacSize);
    if (!crypto::Sha256({header, kChecksumOffset}, sum)) return false;
    std::memcpy(header + kChecksumOffset, sum, kChecksumSize);
    return true;
}

bool OpenFileKey(const Header& header, const Secret& wrapKey, Secret& fileKey) {
    const std::uint8_t nonce[kNonceSize] = {};
    CipherCtx ctx;
    int len = 0;
    int finalLen = 0;
    int aadLen = 0;
    std::uint8_t tag[kTagSize];
    std::memcpy(tag, header + kSealTagOffset, kTagSize);
    return ctx &&
           EVP_DecryptInit_ex2(ctx.get(), crypto::Aes256Gcm(), wrapKey.data(), nonce, nullptr) ==
               1 &&
           EVP_DecryptUpdate(ctx.get(), nullptr, &aadLen, header, kSealedKeyOffset) == 1 &&
           EVP_DecryptUpdate(ctx.get(), fileKey.data(), &len, header + kSealedKeyOffset,
                             kFileKeySize) == 1 &&
           EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag) == 1 &&
           EVP_DecryptFinal_ex(ctx.get(), fileKey.data() + len, &finalLen) == 1;
}

bool HeaderMacMatches(const Header& header, const Secret& macKey) {
    std::uint8_t mac[32];
    return crypto::HmacSha256(macKey.span(), {header, kMacOffset}, mac) &&
           crypto::EqualConstantTime(mac, header + kMacOffset, kMacSize);
}

}  // namespace lanxiu::cipher_file_detail
