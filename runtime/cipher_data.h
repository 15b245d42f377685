#pragma once
// The data cipher that the protections rely on.
//
// CipherData is a deterministic, key-committing stream cipher: the key text's bytes
// (those before its first zero byte) give, through HKDF-SHA-256, an AES-256 key, a
// counter block and a 16-byte key check; the output is AES-256-CTR of the data followed
// by the key check. Deterministic, because a USB key's password is CipherData of its
// serial and must come out the same in every run; key-committing, so that DecipherData
// can tell data enciphered under another key from its own. It provides no secrecy of
// its own against someone who sees two outputs under one key, and no integrity: the
// container's confidentiality and integrity rest on the authenticated CipherFile
// around it. The construction is a stored format (containers and USB passwords depend
// on it) and never changes without a new format version; docs/container-format.md
// gives it in full.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "runtime/types.h"

namespace lanxiu {

// Bytes that one CipherData layer adds: the key check, at the end of the output so
// that a layer can be added in place at the end of a buffer.
inline constexpr std::size_t kCipherDataOverhead = 16;

// CipherData(data, key): exact inverse is DecipherData with the same key. A pure
// function of its arguments. Throws std::bad_alloc when memory runs out.
ByteBuffer CipherData(const ByteBuffer& data, const Text& key);

// The data back, or nullopt when data was not enciphered under key (its key check
// does not match, or it is shorter than one).
[[nodiscard]] std::optional<ByteBuffer> DecipherData(const ByteBuffer& data, const Text& key);

// In-place forms. CipherDataInPlace appends kCipherDataOverhead bytes; with that much
// spare capacity nothing is reallocated or copied. DecipherDataInPlace returns false and
// leaves data unchanged when the key check fails.
void CipherDataInPlace(ByteBuffer& data, const Text& key);
[[nodiscard]] bool DecipherDataInPlace(ByteBuffer& data, const Text& key);

// Several layers in one pass over memory. CipherDataLayers(data, {k1, k2, k3})
// gives the same bytes as CipherData(CipherData(CipherData(data, k1), k2), k3) and grows
// data by keys.size() * kCipherDataOverhead bytes (reserve them to stay in place).
// DecipherDataLayers takes the keys in the same order and removes the layers from the
// last key to the first; it checks every layer's key check before it changes a byte, so
// on false data is unchanged.
void CipherDataLayers(ByteBuffer& data, std::span<const std::string_view> keys);
[[nodiscard]] bool DecipherDataLayers(ByteBuffer& data, std::span<const std::string_view> keys);

// The same layers applied to a stream piece by piece, for content too large to hold
// at once: the bytes come out as CipherDataLayers and DecipherDataLayers give them for
// the whole. Apply XORs the next piece with every layer's key stream (enciphering and
// deciphering are the same XOR), in place or from in to out; the key checks that
// follow content of a given length come from Trailer.
class LayerStream {
public:
    explicit LayerStream(std::span<const std::string_view> keys);
    ~LayerStream();
    LayerStream(const LayerStream&) = delete;
    LayerStream& operator=(const LayerStream&) = delete;

    void Apply(std::uint8_t* data, std::size_t size) { Apply(data, data, size); }
    void Apply(const std::uint8_t* in, std::uint8_t* out, std::size_t size);
    // Enciphering: the keys.size() * kCipherDataOverhead bytes that end the output of
    // contentSize bytes.
    ByteBuffer Trailer(std::uint64_t contentSize) const;
    // Deciphering: whether trailer holds those bytes, compared in constant time.
    [[nodiscard]] bool TrailerMatches(std::span<const std::uint8_t> trailer,
                                      std::uint64_t contentSize) const;
    std::size_t TrailerSize() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace lanxiu
