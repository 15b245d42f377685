#pragma once
// Bytes that the build passes as hex, two digits a byte, so that no encoding or quoting
// on the way can change one of them (the inner keys, the first program password).
#include <array>
#include <cstddef>
#include <stdexcept>

namespace lanxiu {

// The value of a hex digit of either case; throws std::invalid_argument for anything
// else, which in a constant expression stops the build.
constexpr int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    throw std::invalid_argument("a build setting is not hex");
}

// The bytes of a hex literal.
template <std::size_t M>
constexpr std::array<char, (M - 1) / 2> DecodeHex(const char (&hex)[M]) {
    static_assert((M - 1) % 2 == 0, "a hex build setting needs two digits a byte");
    std::array<char, (M - 1) / 2> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>(HexDigitValue(hex[2 * i]) * 16 + HexDigitValue(hex[2 * i + 1]));
    }
    return bytes;
}

}  // namespace lanxiu
