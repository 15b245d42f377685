#pragma once
// The header of a CipherFile: little-endian fields, chunk nonces, the keys that the
// file key gives, the scrypt cost and its cap, and the sealing of the file key.
// Internal to the stream (cipher_file.h is the interface).
#include <cstddef>
#include <cstdint>

#include "runtime/cipher_file_format.h"
#include "runtime/secret.h"

namespace lanxiu::cipher_file_detail {

using namespace cipher_file_format;

// Sealed chunks gathered before one write to disk, and ciphertext read in one go.
inline constexpr std::size_t kIoChunks = 16;

using Header = std::uint8_t[kHeaderSize];

void StoreLe(std::uint8_t* at, std::uint64_t value, int size);
std::uint64_t LoadLe(const std::uint8_t* at, int size);

// The nonce of chunk index: the counter, then a flag that marks the last chunk.
void ChunkNonce(std::uint64_t index, bool last, std::uint8_t (&nonce)[kNonceSize]);

// The payload key and the header's MAC key, from the file key and the salt.
[[nodiscard]] bool DeriveSubkeys(const Secret& fileKey, const std::uint8_t* salt,
                                 Secret& payloadKey, Secret& macKey);

struct ScryptCost {
    std::uint64_t n = 0;
    std::uint32_t r = 0;
    std::uint32_t p = 0;
};

ScryptCost CostOfLevel(int level);

// What a reader accepts: no more memory (scrypt holds 128 * r * N bytes) and no more
// work (N * r * p) than the level's own parameters. Cheaper is fine.
[[nodiscard]] bool WithinLevel(unsigned logN, std::uint32_t r, std::uint32_t p, int level);

// Seals the file key under the key that scrypt gave, with the fields before it as
// associated data, then fills the MAC and the checksum.
[[nodiscard]] bool SealHeader(Header& header, const Secret& wrapKey, const Secret& fileKey,
                              const Secret& macKey);

// Opens the sealed file key; false when wrapKey is not the one that sealed it.
[[nodiscard]] bool OpenFileKey(const Header& header, const Secret& wrapKey, Secret& fileKey);

// Whether the MAC over the header is the one that macKey gives.
[[nodiscard]] bool HeaderMacMatches(const Header& header, const Secret& macKey);

}  // namespace lanxiu::cipher_file_detail
