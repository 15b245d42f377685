#pragma once
// Small wrappers over OpenSSL that the data-protection services share. Internal to
// runtime/ and its tests: callers outside use data_protection.h and cipher_file.h.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string_view>

#include "runtime/types.h"

namespace lanxiu::crypto {

// Runs the known-answer checks of SHA-256, AES-256-CTR, AES-256-GCM and HKDF once per
// process (thread-safe) and returns their verdict. A library that fails them gives
// wrong keys without any error, so nothing is enciphered with it.
bool PrimitivesPassSelfTest();
void SimulateSelfTestFailure(bool failing);

// Throws LibraryFault unless PrimitivesPassSelfTest: the one answer of every service
// below the commands to a library that failed its checks.
void RequirePrimitives();

// Thrown when OpenSSL fails for a reason other than memory, or failed its self-test: the
// library is broken, and the command reports it as a failed self-test.
class LibraryFault : public std::runtime_error {
public:
    LibraryFault() : std::runtime_error("cryptographic library failure") {}
};

// After an OpenSSL call failed: throws std::bad_alloc when its error queue names a
// failed allocation, LibraryFault otherwise. Empties the queue.
[[noreturn]] void ThrowLibraryFailure();


// Constant-time comparison of two equally long byte ranges.
bool EqualConstantTime(const void* a, const void* b, std::size_t size);

// HKDF-SHA-256 (RFC 5869). An empty key is allowed. Returns false only when OpenSSL
// fails.
[[nodiscard]] bool Hkdf(std::span<const std::uint8_t> key, std::string_view salt,
                        std::string_view info, std::span<std::uint8_t> out);

// SHA-256 of data.
[[nodiscard]] bool Sha256(std::span<const std::uint8_t> data, std::span<std::uint8_t, 32> out);

// HMAC-SHA-256.
[[nodiscard]] bool HmacSha256(std::span<const std::uint8_t> key, std::span<const std::uint8_t> data,
                              std::span<std::uint8_t, 32> out);

// The working memory that OpenSSL's scrypt allocates for these parameters, and the
// most that ScryptDerive lets it take.
[[nodiscard]] constexpr std::uint64_t ScryptMemory(std::uint64_t n, std::uint32_t r,
                                                   std::uint32_t p) {
    return 128ull * r * (n + 2) + 128ull * r * p;
}

// scrypt (RFC 7914) of the password bytes. False for a refusal (parameters, a library
// fault); throws std::bad_alloc when its working memory cannot be had.
[[nodiscard]] bool ScryptDerive(std::string_view password, std::span<const std::uint8_t> salt,
                                std::uint64_t n, std::uint32_t r, std::uint32_t p,
                                std::span<std::uint8_t> out);

// The same, with a lack of memory as false too: for the program password's check, whose
// outcomes have no place for it.
[[nodiscard]] bool Scrypt(std::string_view password, std::span<const std::uint8_t> salt,
                          std::uint64_t n, std::uint32_t r, std::uint32_t p,
                          std::span<std::uint8_t> out);

using lanxiu::TextBytes;

inline std::span<const std::uint8_t> AsBytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace lanxiu::crypto
