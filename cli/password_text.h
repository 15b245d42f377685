#pragma once
// The key bytes of a password typed at a terminal or piped in: the bytes that the file
// page would derive from the same characters typed into its password box.
#include <cstddef>
#include <string_view>

#include "runtime/secret.h"

namespace lanxiu::cli {

// The most characters (UTF-16 units) that the file page's password box holds.
inline constexpr std::size_t kLongestPassword = 32767;

// The most bytes that a line of kLongestPassword characters takes in any character set
// that a terminal uses (GB18030 takes four bytes for some single characters). Reading
// stops beyond it.
inline constexpr std::size_t kLongestPasswordLine = 4 * kLongestPassword;

enum class PasswordLine {
    Ok,
    TooLong,          // more characters than the password box holds
    Unrepresentable,  // a character that this system's GB18030 converter cannot represent
};

// Writes into password the key bytes for typed, a line of bytes in the terminal's
// character set codeset (as nl_langinfo(CODESET) names it); typed must hold no zero byte.
// Anything but Ok leaves password empty: never a shortened key.
//
// The characters are those that the bytes spell, so that the same password typed in a
// UTF-8 terminal, in a GB18030 terminal and in the window gives the same key bytes: their
// GB18030 encoding. No two different lines give the same key bytes:
//  - in a GB18030 (GBK, GB2312) terminal the key bytes are the typed bytes themselves,
//    valid or not, exactly as the window's EncodeGbk(DecodeGbk(bytes));
//  - in any other terminal a byte that is no character keeps its own identity: it gives
//    the byte 0xFF, which no GB18030 character contains, followed by the byte itself.
// UTF-8 is assumed where the locale names no character set of its own (the C locale's
// ASCII). A character set that Qt does not know keeps ASCII and escapes all other bytes.
[[nodiscard]] PasswordLine PasswordFromTerminal(const Secret& typed, std::string_view codeset,
                                                Secret& password);

}  // namespace lanxiu::cli
