#pragma once
// Byte layout of a CipherFile, shared by the stream and the tests that build damaged
// files from a real one. docs/container-format.md explains each field.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace lanxiu::cipher_file_format {

// "LXCF", then CR LF SUB LF, which any text-mode or line-ending conversion would change.
inline constexpr std::uint8_t kIdentifier[8] = {0x4c, 0x58, 0x43, 0x46, 0x0d, 0x0a, 0x1a, 0x0a};
inline constexpr std::uint16_t kVersion = 1;
inline constexpr std::uint8_t kKdfScrypt = 1;
inline constexpr std::uint32_t kScryptR = 8;
inline constexpr std::uint32_t kScryptP = 1;

inline constexpr std::size_t kSaltSize = 16;
inline constexpr std::size_t kFileKeySize = 32;
inline constexpr std::size_t kTagSize = 16;
inline constexpr std::size_t kMacSize = 32;
inline constexpr std::size_t kChecksumSize = 16;
inline constexpr std::size_t kNonceSize = 12;

inline constexpr std::size_t kVersionOffset = 8;  // u16 little-endian
inline constexpr std::size_t kKdfOffset = 10;     // u8
inline constexpr std::size_t kLogNOffset = 11;    // u8, N = 2^value
inline constexpr std::size_t kROffset = 12;       // u32 little-endian
inline constexpr std::size_t kPOffset = 16;       // u32 little-endian
inline constexpr std::size_t kSaltOffset = 20;
inline constexpr std::size_t kSealedKeyOffset = 36;  // file key under AES-256-GCM
inline constexpr std::size_t kSealTagOffset = 68;
inline constexpr std::size_t kMacOffset = 84;        // HMAC-SHA-256 of bytes 0..83
inline constexpr std::size_t kChecksumOffset = 116;  // SHA-256 of bytes 0..115, first 16
inline constexpr std::size_t kHeaderSize = 132;

inline constexpr std::size_t kChunkSize = 64 * 1024;  // plaintext bytes of a full chunk
inline constexpr std::size_t kSealedChunkSize = kChunkSize + kTagSize;

inline constexpr std::string_view kPayloadKeyInfo = "lanxiu CipherFile v1 payload key";
inline constexpr std::string_view kHeaderMacKeyInfo = "lanxiu CipherFile v1 header MAC key";

}  // namespace lanxiu::cipher_file_format
