#pragma once
// Conversions between Qt's Unicode strings and the GBK byte strings (Text) whose
// bytes feed digests and keys.
#include <QString>
#include <optional>

#include "runtime/secret.h"
#include "runtime/types.h"

namespace lanxiu {

// GB18030 bytes of the string: the same bytes as GBK for every GBK character, and
// still a distinct encoding for every other character, so that no two different
// passwords collapse into one. A lone surrogate U+DC80..U+DCFF made by DecodeGbk
// turns back into the raw byte that it stands for.
// Empty when a character cannot be represented (see EncodeGbkInto).
Text EncodeGbk(const QString& text);

// The same bytes, written straight into a secret (no temporary copy is left behind).
// With a mark, each escaped byte is written as the mark followed by the byte: a decoder
// other than DecodeGbk uses this so that its escaped bytes never meet real characters.
// False, with out empty, when the system's converter cannot represent a character (a
// Windows without code page 54936 falls back to 936): such a text is refused, never
// shortened, since two passwords must never give one key.
[[nodiscard]] bool EncodeGbkInto(const QString& text, Secret& out,
                                 std::optional<char> escapeMark = {});

// The string for a Text. Bytes that are no valid GB18030 character (a derived USB
// password may hold any non-zero byte) become lone surrogates U+DC80..U+DCFF, which
// no keyboard produces, so EncodeGbk(DecodeGbk(t)) == t for every t.
QString DecodeGbk(const Text& text);

}  // namespace lanxiu
