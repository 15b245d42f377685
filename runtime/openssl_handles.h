#pragma once
// Owning handles for the OpenSSL objects that runtime/ uses, and the algorithms it
// fetches once per process. Internal to runtime/.
#include <openssl/evp.h>
#include <openssl/kdf.h>

#include <memory>

namespace lanxiu::crypto {

struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
struct KdfCtxFree {
    void operator()(EVP_KDF_CTX* ctx) const { EVP_KDF_CTX_free(ctx); }
};

// A cipher context; EVP_CIPHER_CTX_free wipes the key schedule it holds.
class CipherCtx {
public:
    CipherCtx() : ctx_(EVP_CIPHER_CTX_new()) {}
    EVP_CIPHER_CTX* get() const { return ctx_.get(); }
    explicit operator bool() const { return ctx_ != nullptr; }

private:
    std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx_;
};

using KdfCtx = std::unique_ptr<EVP_KDF_CTX, KdfCtxFree>;

// Fetched once: an implicit fetch on every initialisation costs more than sealing a
// small chunk. Null when the library lacks the algorithm.
inline const EVP_CIPHER* Aes256Ctr() {
    static EVP_CIPHER* const cipher = EVP_CIPHER_fetch(nullptr, "AES-256-CTR", nullptr);
    return cipher;
}
inline const EVP_CIPHER* Aes256Gcm() {
    static EVP_CIPHER* const cipher = EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr);
    return cipher;
}
inline const EVP_MD* Sha256Md() {
    static EVP_MD* const md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    return md;
}

}  // namespace lanxiu::crypto
