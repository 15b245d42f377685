#pragma once
// The file system as the folder lock sees it, on the machine the program runs on.
//
// Linux: a path is read-only when it does not exist, is no folder (a symbolic link
// included: renaming the link would leave its folder in view), has no write bit, cannot
// be written by the user (a read-only mount among them), or sits in a parent folder in
// which the user may not rename it. The roots of mounted file systems come from
// QStorageInfo. The rename never replaces an existing name (renameat2 with
// RENAME_NOREPLACE).
//
// Windows: the read-only attribute, as Explorer sets it, and the volume roots; the rename
// is MoveFileExW without permission to replace.
#include <filesystem>

#include "platform/folder_system.h"

namespace lanxiu {

class SystemFolderSystem final : public FolderSystem {
public:
    PathFacts Inspect(const std::filesystem::path& path) override;
    [[nodiscard]] bool Rename(const std::filesystem::path& from,
                              const std::filesystem::path& to) override;
};

}  // namespace lanxiu
