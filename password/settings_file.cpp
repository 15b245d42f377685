#include "password/settings_file.h"

#include <system_error>
#include <type_traits>

#include "fileio/whole_file.h"
#include "platform/file_calls.h"

namespace fs = std::filesystem;

namespace lanxiu {
namespace {

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

void WipeString(std::string& s) {
    WipeMemory(s.data(), s.capacity());
    s.clear();
}

std::string_view View(const ByteBuffer& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

template <typename Char>
bool FileNameEqualsIgnoringAsciiCase(const std::basic_string<Char>& name, std::string_view wanted) {
    if (name.size() != wanted.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<std::make_unsigned_t<Char>>(name[i]);
        if (c > 0x7F) return false;
        if (AsciiLower(static_cast<char>(c)) != AsciiLower(wanted[i])) return false;
    }
    return true;
}

// The whole settings file, or false when it is no regular file, cannot be read, or is
// bigger than kMaxSettingsFileSize. The size is checked before anything is read and the
// read stops one byte past the bound, so a file that grows meanwhile is refused too.
bool ReadSettingsBytes(const fs::path& path, ByteBuffer& content) {
    QFile file;
    if (!OpenRegularFile(path, file) || file.size() > qint64(kMaxSettingsFileSize)) return false;
    content.resize(kMaxSettingsFileSize + 1);
    std::size_t filled = 0;
    while (filled < content.size()) {
        const qint64 got = file.read(reinterpret_cast<char*>(content.data() + filled),
                                     qint64(content.size() - filled));
        if (got < 0) return false;
        if (got == 0) break;
        filled += std::size_t(got);
    }
    if (filled > kMaxSettingsFileSize) return false;
    content.resize(filled);
    return true;
}

}  // namespace

bool AnythingAt(const fs::path& path) {
    // Any other failure to look (no right to the folder, an I/O error) gives a type other
    // than not_found: something may be there.
    return EntryKindOf(path) != EntryKind::Missing;
}

fs::path SettingsFilePath(const fs::path& programDirectory) {
    const fs::path exact = programDirectory / kSettingsFileName;
    const EntryKind kind = EntryKindOf(exact);
    if (kind != EntryKind::Missing && kind != EntryKind::Unknown) return exact;
    // A file system that tells case apart: look for the name in another case. When there
    // are several, the smallest name wins, so that every run picks the same one.
    std::optional<fs::path> found;
    ForEachNameIn(programDirectory, [&](const fs::path& name) {
        if (!FileNameEqualsIgnoringAsciiCase(name.native(), kSettingsFileName)) return;
        if (!found || name.native() < found->filename().native()) found = programDirectory / name;
    });
    return found.value_or(exact);
}

IniValue ReadIniValue(const fs::path& path, std::string_view section, std::string_view key) {
    IniLookup lookup{key};
    const IniRead read = ReadIniValues(path, section, {&lookup, 1});
    return {read, std::move(lookup.value)};
}

IniRead ReadIniValues(const fs::path& path, std::string_view section,
                      std::span<IniLookup> lookups) {
    for (IniLookup& lookup : lookups) {
        lookup.value.Wipe();
        lookup.found = false;
    }
    if (!AnythingAt(path)) return IniRead::NoFile;
    ByteBuffer content;  // wiped when freed: the value may be a password
    if (!ReadSettingsBytes(path, content)) return IniRead::Unreadable;
    for (IniLookup& lookup : lookups) {
        const std::optional<std::string_view> found = FindIniValue(View(content), section, lookup.key);
        lookup.found = found.has_value();
        if (found) lookup.value.Assign(*found);
    }
    return !lookups.empty() && lookups.front().found ? IniRead::Found : IniRead::NoEntry;
}

bool WriteIniValue(const fs::path& path, std::string_view section, std::string_view key,
                   std::string_view value) {
    const IniEntry entry{key, value};
    return WriteIniValues(path, section, {&entry, 1});
}

bool WriteIniValues(const fs::path& path, std::string_view section,
                    std::span<const IniEntry> entries) {
    ByteBuffer old;
    // Never replace what is there but unread: its other content would be lost.
    if (AnythingAt(path) && !ReadSettingsBytes(path, old)) return false;
    std::string updated(View(old));
    for (const IniEntry& entry : entries) {
        std::optional<std::string> next = SetIniValue(updated, section, entry.key, entry.value);
        WipeString(updated);
        if (!next) return false;
        updated = std::move(*next);
    }
    // A file that the reader would refuse is no better than none.
    if (updated.size() > kMaxSettingsFileSize) {
        WipeString(updated);
        return false;
    }
    const bool written =
        WriteWholeFile(path, {reinterpret_cast<const std::uint8_t*>(updated.data()), updated.size()},
                       FileAccess::OwnerOnly);
    WipeString(updated);
    return written;
}

}  // namespace lanxiu
