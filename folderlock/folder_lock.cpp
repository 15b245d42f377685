#include "folderlock/folder_lock.h"

#include <string>

#include "folderlock/folder_state.h"

namespace lanxiu {
namespace fs = std::filesystem;

fs::path LockedName(const fs::path& folder) {
    fs::path locked = folder;
    locked += std::string(kLockSuffix);
    return locked;
}

std::optional<fs::path> UnlockedName(const fs::path& folder) {
    if (!EndsInLockSuffix(folder)) return std::nullopt;
    const auto& native = folder.native();
    const fs::path unlocked(native.substr(0, native.size() - kLockSuffix.size()));
    // A folder named only by the suffix (or by "." or ".." and the suffix) has no name
    // to go back to: the rename would aim at its parent.
    const fs::path name = unlocked.filename();
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    return unlocked;
}

Renamed LockFolderAt(FolderSystem& system, const fs::path& folder, std::size_t maxNameLength) {
    const fs::path locked = LockedName(folder);
    if (locked.filename().native().size() > maxNameLength)
        return {RenameOutcome::NameTooLong, folder};
    if (!system.Rename(folder, locked)) return {RenameOutcome::RenameFailed, folder};
    return {RenameOutcome::Done, locked};
}

Renamed UnlockFolderAt(FolderSystem& system, const fs::path& folder) {
    const std::optional<fs::path> unlocked = UnlockedName(folder);
    if (!unlocked) return {RenameOutcome::NoUsableName, folder};
    if (!system.Rename(folder, *unlocked)) return {RenameOutcome::RenameFailed, folder};
    return {RenameOutcome::Done, *unlocked};
}

}  // namespace lanxiu
