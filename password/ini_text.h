#pragma once
// The text of an INI file, read the way the Windows profile functions read it, so that a
// file edited by hand or written by another tool means the same to us: section and key
// names match without regard to ASCII case, blanks around names and values do not count,
// a value in matching single or double quotes loses them, a line whose first non-blank
// byte is ";" is a comment, and the first matching section and the first matching key in
// it win. A UTF-8 byte-order mark before the first line is no part of it (and stays where
// it is on writing). Writing changes only the value's bytes and keeps every other byte of
// the text.
//
// Names and values are GBK byte strings. The second byte of a double-byte character may
// look like an ASCII letter or "]"; the reader steps over such pairs, so it never folds
// the case of half a character or ends a section name inside one.
//
// Pure functions over bytes, without Qt or files: the Windows build tests them as they are.
#include <optional>
#include <string>
#include <string_view>

namespace lanxiu {

// The value of key in section of the INI text content, or nullopt when the section or the
// key is missing. The view points into content and ends before any zero byte (a Text ends
// there).
std::optional<std::string_view> FindIniValue(std::string_view content, std::string_view section,
                                             std::string_view key);

// content with the value of key in section set to value: the first matching key's value
// is replaced in place; a missing key is added after the last key of the first matching
// section, a missing section at the end of the text. Every other byte stays, line ends
// included; new lines use the text's own line end (CRLF for a text that has none).
// A value that the reader would otherwise change (blanks at its ends, or matching
// quotes around it) is written in double quotes, so that it reads back as given.
// nullopt when the names or the value cannot be written as one INI line: a line break
// or a zero byte anywhere, an empty name or one with blanks at its ends, "]" in the
// section name, "=" in the key or a key that begins with ";" or "[".
std::optional<std::string> SetIniValue(std::string_view content, std::string_view section,
                                       std::string_view key, std::string_view value);

}  // namespace lanxiu
