#pragma once
// scrypt of the writer's password on a helper thread: it is the costliest step of
// writing and needs nothing that the records give, so it runs beside them. The thread
// ends in Finish (or with the object), inside the write.
#include <cstdint>
#include <exception>
#include <string_view>
#include <thread>

#include "runtime/cipher_file_header.h"
#include "runtime/crypto_core.h"
#include "runtime/secret.h"

namespace lanxiu::cipher_file_detail {

class BackgroundKdf {
public:
    BackgroundKdf() = default;
    ~BackgroundKdf() { Join(); }
    BackgroundKdf(const BackgroundKdf&) = delete;
    BackgroundKdf& operator=(const BackgroundKdf&) = delete;

    // Starts deriving; where no thread can be had, derives at once.
    void Start(std::string_view password, const std::uint8_t* salt, ScryptCost cost);
    // Waits for the derivation: true when key() holds the key, false when the library
    // refused; throws std::bad_alloc, once, when scrypt's working memory could not be had.
    [[nodiscard]] bool Finish();
    // Waits for the derivation, whatever its end: the writer is being dropped.
    void Stop();
    const Secret& key() const { return key_; }

private:
    void Run();
    void Join();

    Secret password_;
    std::uint8_t salt_[kSaltSize] = {};
    ScryptCost cost_;
    Secret key_{32};
    bool derived_ = false;
    std::exception_ptr failure_;  // bad_alloc on the helper thread, for Finish
    std::thread thread_;
};

}  // namespace lanxiu::cipher_file_detail
