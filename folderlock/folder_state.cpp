#include "folderlock/folder_state.h"

#include <algorithm>
#include <string>
#include <type_traits>

#include "platform/file_calls.h"
#include "platform/path_syntax.h"

namespace lanxiu {
namespace fs = std::filesystem;

fs::path CleanFolderPath(const fs::path& typed) {
    if (typed.empty()) return {};
    return CleanPathSyntax(typed);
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

FolderState JudgeFolder(const fs::path& cleaned, const PathFacts& facts) {
    if (cleaned.empty()) return FolderState::NoFolder;
    if (IsDriveRoot(cleaned) || facts.volumeRoot) return FolderState::Drive;
    const fs::path name = cleaned.filename();
    if (facts.readOnly || !IsAbsolutePathSyntax(cleaned) || name == "." || name == "..")
        return FolderState::ReadOnly;
    if (EndsInLockSuffix(cleaned)) return FolderState::Locked;
    return FolderState::Lockable;
}

bool FolderHolds(const fs::path& folder, const fs::path& place) {
    std::error_code error;
    fs::path at = fs::weakly_canonical(place, error);
    if (error) at = place.lexically_normal();
    for (;;) {
        if (SameEntry(at, folder)) return true;
        if (!at.has_relative_path()) return false;
        at = at.parent_path();
    }
}

}  // namespace lanxiu
