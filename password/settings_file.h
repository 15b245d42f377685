#pragma once
// The settings file: an INI file of GBK bytes beside the program, read and written as
// password/ini_text.h describes.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "password/ini_text.h"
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

// The most that a settings file may hold. It is a few lines; anything bigger is damage or
// an attack, and is refused before it is read, so that no check or store can be made to
// read gigabytes on the window's thread.
inline constexpr std::size_t kMaxSettingsFileSize = 64 * 1024;

// Whether anything at all is at path: a symbolic link counts, even one that leads nowhere,
// and so does a path that cannot be examined.
bool AnythingAt(const std::filesystem::path& path);

enum class IniRead {
    Found,       // the value is in hand
    NoFile,      // nothing at all is at the path (not even a dangling symbolic link)
    NoEntry,     // the file was read, but holds no such section or key
    Unreadable,  // something is there but could not be read (a folder, a dangling link,
                 // an I/O error, more than kMaxSettingsFileSize bytes)
};

// The value of key in section of the file at path, empty unless Found. The file's bytes
// are wiped from memory once parsed: the value may be a password.
struct IniValue {
    IniRead read = IniRead::Unreadable;
    Secret value{};
};
[[nodiscard]] IniValue ReadIniValue(const std::filesystem::path& path, std::string_view section,
                                    std::string_view key);

struct IniLookup {
    std::string_view key;
    Secret value{};  // wiped unless found
    bool found = false;
};

// Looks up several keys of section in one read of the file, so that they come from one
// and the same content. The reading is ReadIniValue's for the first key; each lookup
// tells whether its key is there.
[[nodiscard]] IniRead ReadIniValues(const std::filesystem::path& path, std::string_view section,
                                    std::span<IniLookup> lookups);

// Sets the value of key in section of the file at path, creating the file when it is
// missing. The whole new content replaces the file at once: on false (the file exists
// but cannot be read, the value cannot be written, the write failed) the file is as it
// was. A file beyond kMaxSettingsFileSize is not read and not replaced, and none is
// written that would be bigger.
[[nodiscard]] bool WriteIniValue(const std::filesystem::path& path, std::string_view section,
                                 std::string_view key, std::string_view value);

struct IniEntry {
    std::string_view key;
    std::string_view value;
};

// Sets several keys of section at once, under WriteIniValue's rules: the file holds all
// of them or is as it was. The file is readable by its owner alone, where the system has
// permission bits: it holds the password's digest, or the password itself.
[[nodiscard]] bool WriteIniValues(const std::filesystem::path& path, std::string_view section,
                                  std::span<const IniEntry> entries);

}  // namespace lanxiu
