#include "folderlock/folder_state.h"

#include <algorithm>
#include <string>
#include <type_traits>

namespace lanxiu {
namespace fs = std::filesystem;

fs::path CleanFolderPath(const fs::path& typed) {
    if (typed.empty()) return {};
    fs::path cleaned = typed;
#ifdef _WIN32
    cleaned.make_preferred();
    // A network path, \\server\share\folder: libstdc++ (GCC 12, mingw-w64) sees no root
    // name in it and folds its two leading separators into one, which names a folder on
    // the current drive instead. The rest is cleaned on its own and the two put back.
    const std::wstring& text = cleaned.native();
    if (text.size() > 2 && text[0] == L'\\' && text[1] == L'\\' && text[2] != L'\\') {
        fs::path rest = fs::path(text.substr(2)).lexically_normal();
        if (!rest.has_filename() && rest.has_relative_path()) rest = rest.parent_path();
        return fs::path(L"\\\\" + rest.native());
    }
#endif
    cleaned = cleaned.lexically_normal();
    // A trailing separator survives as an empty last part; the folder is the part before it.
    if (!cleaned.has_filename() && cleaned.has_relative_path()) cleaned = cleaned.parent_path();
#ifndef _WIN32
    // Linux reads any run of leading separators as the root.
    if (cleaned == cleaned.root_path()) return fs::path("/");
#endif
    return cleaned;
}

bool IsDriveRoot(const fs::path& cleaned) {
    return !cleaned.empty() && cleaned == cleaned.root_path();
}

bool EndsInLockSuffix(const fs::path& path) {
    const auto& name = path.native();
    if (name.size() < kLockSuffix.size()) return false;
    // The suffix is ASCII, so a character of it equals the native unit of the same value.
    return std::equal(kLockSuffix.begin(), kLockSuffix.end(), name.end() - kLockSuffix.size(),
                      [](char want, auto have) {
                          using Unit = std::make_unsigned_t<decltype(have)>;
                          return static_cast<Unit>(have) == static_cast<unsigned char>(want);
                      });
}

namespace {

bool IsAbsolute(const fs::path& cleaned) {
#ifdef _WIN32
    // libstdc++ sees no root name in a network path (\\server\share), so it would not
    // call it absolute; CleanFolderPath keeps its two leading separators.
    const std::wstring& text = cleaned.native();
    if (text.size() > 2 && text[0] == L'\\' && text[1] == L'\\') return true;
#endif
    return cleaned.is_absolute();
}

}  // namespace

FolderState JudgeFolder(const fs::path& cleaned, const PathFacts& facts) {
    if (cleaned.empty()) return FolderState::NoFolder;
    if (IsDriveRoot(cleaned) || facts.volumeRoot) return FolderState::Drive;
    const fs::path name = cleaned.filename();
    if (facts.readOnly || !IsAbsolute(cleaned) || name == "." || name == "..")
        return FolderState::ReadOnly;
    if (EndsInLockSuffix(cleaned)) return FolderState::Locked;
    return FolderState::Lockable;
}

bool FolderHolds(const fs::path& folder, const fs::path& place) {
    std::error_code error;
    fs::path at = fs::weakly_canonical(place, error);
    if (error) at = place.lexically_normal();
    for (;;) {
        if (fs::equivalent(at, folder, error) && !error) return true;
        if (!at.has_relative_path()) return false;
        at = at.parent_path();
    }
}

}  // namespace lanxiu
