#pragma once
// The settings file: an INI file of GBK bytes beside the program.
//
// It is read the way the Windows profile functions read, so that a file edited by hand
// or written by another tool means the same to us: section and key names match without
// regard to ASCII case, blanks around names and values do not count, a value in matching
// single or double quotes loses them, a line whose first non-blank byte is ";" is a
// comment, and the first matching section and the first matching key in it win. Writing
// changes only the value's bytes and keeps every other byte of the file.
//
// Names and values are GBK byte strings. The second byte of a double-byte character may
// look like an ASCII letter or "]"; the reader steps over such pairs, so it never folds
// the case of half a character or ends a section name inside one.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/secret.h"
#include "runtime/types.h"

namespace lanxiu {

// The name of the settings file in the program's directory.
inline constexpr std::string_view kSettingsFileName = "vorna.DAT";

// The settings file of the program in programDirectory: "vorna.DAT" there. Where the file
// system tells case apart, an existing entry whose name equals it without regard to ASCII
// case is that file (an installed "vorna.dat" counts), so that the program sees the same
// file on every system; a file yet to be made is "vorna.DAT".
std::filesystem::path SettingsFilePath(const std::filesystem::path& programDirectory);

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

enum class IniRead {
    Found,       // the value is in hand
    Missing,     // no such file, section or key
    Unreadable,  // something is there but could not be read (a folder, an I/O error)
};

// Reads the value of key in section from the file at path into value (emptied unless
// Found). The file's bytes are wiped from memory once parsed: the value may be a password.
[[nodiscard]] IniRead ReadIniValue(const std::filesystem::path& path, std::string_view section,
                                   std::string_view key, Secret& value);

// Sets the value of key in section of the file at path, creating the file when it is
// missing. The whole new content replaces the file at once: on false (the file exists
// but cannot be read, the value cannot be written, the write failed) the file is as it
// was.
[[nodiscard]] bool WriteIniValue(const std::filesystem::path& path, std::string_view section,
                                 std::string_view key, std::string_view value);

}  // namespace lanxiu
