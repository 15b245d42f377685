#pragma once
// Value types shared by the logic and the windows.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/wiping_allocator.h"

namespace lanxiu {

// A byte string in GBK (code page 936). Passwords, digests and serial texts are
// Texts: their bytes feed digests and keys, so they must be the same bytes on
// every platform. Only the bytes before the first zero byte count.
using Text = std::string;

// A counted byte array that may hold zero bytes. The user's content, keys and
// passwords pass through these, so every block that one gives back (when it grows,
// shrinks to fit or is dropped) is wiped first.
using ByteBuffer = std::vector<std::uint8_t, WipingAllocator<std::uint8_t>>;

// The bytes of a Text that count: those before its first zero byte.
inline std::string_view TextBytes(std::string_view text) {
    return text.substr(0, text.find('\0'));
}

// A Text's bytes, without a terminator.
inline ByteBuffer ToByteBuffer(const Text& text) {
    const std::string_view bytes = TextBytes(text);
    return ByteBuffer(bytes.begin(), bytes.end());
}

// The bytes up to the first zero byte.
inline Text ToText(const ByteBuffer& buffer) {
    Text out;
    out.reserve(buffer.size());
    for (std::uint8_t b : buffer) {
        if (b == 0) break;
        out.push_back(static_cast<char>(b));
    }
    return out;
}

}  // namespace lanxiu
