#pragma once
// Locking and unlocking a folder: the new name and the rename, with an outcome named
// for what happened. The name is the only record of a lock.
#include <cstddef>
#include <filesystem>
#include <optional>

#include "platform/folder_system.h"

namespace lanxiu {

enum class RenameOutcome {
    Done,
    // The locked name would be longer than the file system allows; nothing was tried.
    NameTooLong,
    // The path does not end in kLockSuffix, or removing it leaves no folder name.
    NoUsableName,
    // The file system refused: the folder is in use, the new name is taken, the user
    // lacks the right, or the folder is gone. Nothing was changed.
    RenameFailed,
};

struct Renamed {
    RenameOutcome outcome;
    std::filesystem::path newPath;  // the path the folder has now when Done
};

// The folder's path followed by kLockSuffix.
std::filesystem::path LockedName(const std::filesystem::path& folder);

// The path without the kLockSuffix at its very end (only the last one, when the name
// holds it twice); nullopt when it does not end in it or nothing of a name would remain.
std::optional<std::filesystem::path> UnlockedName(const std::filesystem::path& folder);

// Renames a cleaned folder path to its locked name, unless that name would be longer
// than maxNameLength native units.
[[nodiscard]] Renamed LockFolderAt(FolderSystem& system, const std::filesystem::path& folder,
                                   std::size_t maxNameLength);

// Renames a cleaned, locked folder path back to its name without the suffix.
[[nodiscard]] Renamed UnlockFolderAt(FolderSystem& system, const std::filesystem::path& folder);

}  // namespace lanxiu
