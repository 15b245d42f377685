/*
 * Wraps the OpenSSL primitives that other runtime code builds on and checks them against published
 * answers. PrimitivesPassSelfTest runs those checks, partly through the wrappers below such as
 * Sha256 and Hkdf, and keeps the verdict; RequirePrimitives turns a bad verdict into an exception.
 * The wrappers report failure as false and do not consult the verdict themselves.
 * ThrowLibraryFailure and ScryptDerive tell a lack of memory from other failures by OpenSSL's
 * error queue, which belongs to the calling thread.
 */
#include "runtime/crypto_core.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/kdf.h>
#include <openssl/params.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "platform/large_memory.h"
#include "runtime/openssl_handles.h"
#include "runtime/self_test.h"

namespace lanxiu::crypto {
namespace {

// OpenSSL's allocations, passed straight to the C library; only the large ones (scrypt's
// working memory) are advised as well (AdviseLargeBuffer).
void* Allocate(std::size_t size, const char*, int) {
    void* block = std::malloc(size);
    if (block != nullptr) AdviseLargeBuffer(block, size);
    return block;
}
// OpenSSL may pass any block from Allocate here and later to Release, so the three must stay on
// the same C heap. A block that grows large this way is not advised.
void* Reallocate(void* block, std::size_t size, const char*, int) {
    return std::realloc(block, size);
}
void Release(void* block, const char*, int) { std::free(block); }

// Installed before main, before OpenSSL's first allocation; if OpenSSL allocated
// earlier it refuses, and everything works as before, only slower. In this file, which
// every use of OpenSSL here links, so that the linker never leaves it out.
[[maybe_unused]] const bool gCryptoAllocator =
    CRYPTO_set_mem_functions(Allocate, Reallocate, Release) == 1;

// Known answers from the standards that define the primitives.
bool Sha256Answers() {
    // FIPS 180-2, appendix B.1: "abc".
    static constexpr std::uint8_t kExpected[32] = {0xba, 0x78, 0x16, 0xbf, 0x8f, 0x01, 0xcf, 0xea,
                                                   0x41, 0x41, 0x40, 0xde, 0x5d, 0xae, 0x22, 0x23,
                                                   0xb0, 0x03, 0x61, 0xa3, 0x96, 0x17, 0x7a, 0x9c,
                                                   0xb4, 0x10, 0xff, 0x61, 0xf2, 0x00, 0x15, 0xad};
    std::uint8_t out[32];
    return Sha256(AsBytes("abc"), out) && std::memcmp(out, kExpected, 32) == 0;
}

bool AesCtrAnswers() {
    // NIST SP 800-38A, F.5.5 (CTR-AES256.Encrypt), first block.
    static constexpr std::uint8_t kKey[32] = {0x60, 0x3d, 0xeb, 0x10, 0x15, 0xca, 0x71, 0xbe,
                                              0x2b, 0x73, 0xae, 0xf0, 0x85, 0x7d, 0x77, 0x81,
                                              0x1f, 0x35, 0x2c, 0x07, 0x3b, 0x61, 0x08, 0xd7,
                                              0x2d, 0x98, 0x10, 0xa3, 0x09, 0x14, 0xdf, 0xf4};
    static constexpr std::uint8_t kCounter[16] = {0xf0, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7,
                                                  0xf8, 0xf9, 0xfa, 0xfb, 0xfc, 0xfd, 0xfe, 0xff};
    static constexpr std::uint8_t kPlain[16] = {0x6b, 0xc1, 0xbe, 0xe2, 0x2e, 0x40, 0x9f, 0x96,
                                                0xe9, 0x3d, 0x7e, 0x11, 0x73, 0x93, 0x17, 0x2a};
    static constexpr std::uint8_t kCipher[16] = {0x60, 0x1e, 0xc3, 0x13, 0x77, 0x57, 0x89, 0xa5,
                                                 0xb7, 0xa7, 0xf5, 0x04, 0xbb, 0xf3, 0xd2, 0x28};
    CipherCtx ctx;
    std::uint8_t out[16];
    int len = 0;
    // CTR is a stream mode without padding, so the update already yields all 16 bytes and no final
    // call is needed.
    return ctx && EVP_EncryptInit_ex2(ctx.get(), Aes256Ctr(), kKey, kCounter, nullptr) == 1 &&
           EVP_EncryptUpdate(ctx.get(), out, &len, kPlain, 16) == 1 && len == 16 &&
           std::memcmp(out, kCipher, 16) == 0;
}

bool AesGcmAnswers() {
    // McGrew and Viega, "The Galois/Counter Mode of Operation", test case 14:
    // zero key, zero 96-bit IV, one zero block.
    static constexpr std::uint8_t kCipher[16] = {0xce, 0xa7, 0x40, 0x3d, 0x4d, 0x60, 0x6b, 0x6e,
                                                 0x07, 0x4e, 0xc5, 0xd3, 0xba, 0xf3, 0x9d, 0x18};
    static constexpr std::uint8_t kTag[16] = {0xd0, 0xd1, 0xc8, 0xa7, 0x99, 0x99, 0x6b, 0xf0,
                                              0x26, 0x5b, 0x98, 0xb5, 0xd4, 0x8a, 0xb9, 0x19};
    // Serves as key, IV and plaintext at once: 32 bytes are read as the key, 12 as the IV (GCM's
    // default length) and 16 as the data.
    const std::uint8_t zero[32] = {};
    CipherCtx ctx;
    std::uint8_t out[16];
    std::uint8_t tag[16];
    int len = 0;
    int finalLen = 0;
    // The tag can be read only after EVP_EncryptFinal_ex. It is compared as well as the ciphertext
    // because it comes from a separate computation, which could be wrong while the ciphertext is
    // right.
    return ctx && EVP_EncryptInit_ex2(ctx.get(), Aes256Gcm(), zero, zero, nullptr) == 1 &&
           EVP_EncryptUpdate(ctx.get(), out, &len, zero, 16) == 1 && len == 16 &&
           EVP_EncryptFinal_ex(ctx.get(), out + len, &finalLen) == 1 &&
           EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, 16, tag) == 1 &&
           std::memcmp(out, kCipher, 16) == 0 && std::memcmp(tag, kTag, 16) == 0;
}

bool HkdfAnswers() {
    // RFC 5869, test case 1.
    std::uint8_t ikm[22];
    std::memset(ikm, 0x0b, sizeof ikm);
    static constexpr char kSalt[] = "\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c";
    static constexpr char kInfo[] = "\xf0\xf1\xf2\xf3\xf4\xf5\xf6\xf7\xf8\xf9";
    static constexpr std::uint8_t kOkm[42] = {
        0x3c, 0xb2, 0x5f, 0x25, 0xfa, 0xac, 0xd5, 0x7a, 0x90, 0x43, 0x4f, 0x64, 0xd0, 0x36,
        0x2f, 0x2a, 0x2d, 0x2d, 0x0a, 0x90, 0xcf, 0x1a, 0x5a, 0x4c, 0x5d, 0xb0, 0x2d, 0x56,
        0xec, 0xc4, 0xc5, 0xbf, 0x34, 0x00, 0x72, 0x08, 0xd5, 0xb8, 0x87, 0x18, 0x58, 0x65};
    std::uint8_t okm[42];
    // The lengths are spelled out because the salt starts with a zero byte and would be empty as a
    // C string; 13 and 10 also leave out the literals' closing zeros. The 42 bytes of output take
    // two HMAC blocks, 32 + 10, so the chaining between blocks is checked too.
    return Hkdf(ikm, std::string_view(kSalt, 13), std::string_view(kInfo, 10), okm) &&
           std::memcmp(okm, kOkm, sizeof okm) == 0;
}

}  // namespace

namespace {
// Atomic, since one thread may set it while others ask for the verdict.
std::atomic<bool> gSimulatedFailure{false};
}  // namespace

void SimulateSelfTestFailure(bool failing) { gSimulatedFailure = failing; }

bool PrimitivesPassSelfTest() {
    // Looked at before the stored verdict and never mixed into it, so switching the simulation off
    // brings the real verdict back without a rerun.
    if (gSimulatedFailure) return false;
    static std::once_flag once;
    static bool passed = false;
    // Concurrent first callers wait here until the checks end, so passed is written before it is
    // read. Nothing called from the checks may come back to this function or RequirePrimitives: a
    // nested call_once on the same flag would deadlock.
    std::call_once(once, [] {
        passed = Aes256Ctr() && Aes256Gcm() && Sha256Answers() && AesCtrAnswers() &&
                 AesGcmAnswers() && HkdfAnswers();
    });
    return passed;
}

void RequirePrimitives() {
    if (!PrimitivesPassSelfTest()) throw LibraryFault();
}

bool EqualConstantTime(const void* a, const void* b, std::size_t size) {
    // Size zero counts as equal without handing over the pointers, which may be null for empty
    // views. Otherwise both ranges must hold size bytes.
    return size == 0 || CRYPTO_memcmp(a, b, size) == 0;
}

bool Hkdf(std::span<const std::uint8_t> key, std::string_view salt, std::string_view info,
          std::span<std::uint8_t> out) {
    // Fetched on the first call and kept for the life of the process, because a fetch is costly. A
    // failed fetch is kept too, and later calls then return false.
    static EVP_KDF* const kdf = EVP_KDF_fetch(nullptr, "HKDF", nullptr);
    if (kdf == nullptr) return false;
    KdfCtx ctx(EVP_KDF_CTX_new(kdf));
    if (!ctx) return false;
    // OpenSSL takes an empty octet string only through a non-null pointer.
    static const std::uint8_t kEmpty = 0;
    // A writable array because the parameter takes a char*; the length 0 given with it makes
    // OpenSSL measure the string itself. The parameters only point at digest, key, salt and info,
    // which must therefore outlive the derive call.
    char digest[] = "SHA256";
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
        OSSL_PARAM_construct_octet_string(
            OSSL_KDF_PARAM_KEY, const_cast<std::uint8_t*>(key.empty() ? &kEmpty : key.data()),
            key.size()),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, const_cast<char*>(salt.data()),
                                          salt.size()),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, const_cast<char*>(info.data()),
                                          info.size()),
        OSSL_PARAM_construct_end()};
    // HKDF can give at most 255 blocks of 32 bytes, so an out longer than 8160 bytes ends as
    // false.
    return EVP_KDF_derive(ctx.get(), out.data(), out.size(), params) == 1;
}

bool Sha256(std::span<const std::uint8_t> data, std::span<std::uint8_t, 32> out) {
    unsigned int len = 0;
    return EVP_Digest(data.data(), data.size(), out.data(), &len, Sha256Md(), nullptr) == 1 &&
           len == 32;
}

bool HmacSha256(std::span<const std::uint8_t> key, std::span<const std::uint8_t> data,
                std::span<std::uint8_t, 32> out) {
    unsigned int len = 0;
    return HMAC(Sha256Md(), key.data(), static_cast<int>(key.size()), data.data(), data.size(),
                out.data(), &len) != nullptr &&
           len == 32;
}

namespace {

// Whether OpenSSL's error queue names a failed allocation. Empties the queue.
bool QueueNamesMemory() {
    bool outOfMemory = false;
    // Reads to the end even after a match, so that no entry is left to be blamed on a later call.
    // Comparing only the reason ignores which OpenSSL library raised the error.
    for (unsigned long error; (error = ERR_get_error()) != 0;) {
        if (ERR_GET_REASON(error) == ERR_GET_REASON(ERR_R_MALLOC_FAILURE)) outOfMemory = true;
    }
    return outOfMemory;
}

}  // namespace

// Must run on the thread whose OpenSSL call failed, before anything else there clears or adds to
// the queue.
void ThrowLibraryFailure() {
    if (QueueNamesMemory()) throw std::bad_alloc();
    throw LibraryFault();
}

// For n = 16384, r = 8, p = 1 the limit handed over is 128 * 8 * 16386 + 128 * 8 * 1 = 16,780,288
// bytes, about 16 MiB. n must be a power of two above 1, or OpenSSL refuses and the result is
// false.
bool ScryptDerive(std::string_view password, std::span<const std::uint8_t> salt, std::uint64_t n,
                  std::uint32_t r, std::uint32_t p, std::span<std::uint8_t> out) {
    // What OpenSSL allocates for these parameters; anything less and it refuses.
    const std::uint64_t memory = ScryptMemory(n, r, p);
    // An old allocation error left in the queue would otherwise turn a plain refusal of these
    // parameters into std::bad_alloc.
    ERR_clear_error();
    if (EVP_PBE_scrypt(password.data(), password.size(), salt.data(), salt.size(), n, r, p,
                       memory, out.data(), out.size()) == 1) {
        return true;
    }
    // Its working memory is the one large allocation; when that fails the queue says so.
    if (QueueNamesMemory()) throw std::bad_alloc();
    return false;
}

bool Scrypt(std::string_view password, std::span<const std::uint8_t> salt, std::uint64_t n,
            std::uint32_t r, std::uint32_t p, std::span<std::uint8_t> out) {
    try {
        return ScryptDerive(password, salt, n, r, p, out);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

}  // namespace lanxiu::crypto

namespace lanxiu {

bool CryptoSelfTestPasses() { return crypto::PrimitivesPassSelfTest(); }
void SimulateSelfTestFailure(bool failing) { crypto::SimulateSelfTestFailure(failing); }

}  // namespace lanxiu
