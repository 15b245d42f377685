#pragma once
// What the folder lock asks of the file system: the facts that decide a folder's state,
// and the rename in place. The program uses the system's backend
// (platform/system_folder_system.h); tests add a scripted layer over it
// (platform/fake/fake_folder_system.h).
#include <filesystem>

#include "platform/path_facts.h"

namespace lanxiu {

class FolderSystem {
public:
    virtual ~FolderSystem() = default;

    // What the file system says about path. A path that cannot be examined is read-only.
    virtual PathFacts Inspect(const std::filesystem::path& path) = 0;

    // Renames from to to in place. Never replaces what already exists at to, be it a
    // file or a folder, empty or not; false when nothing was renamed.
    [[nodiscard]] virtual bool Rename(const std::filesystem::path& from,
                                      const std::filesystem::path& to) = 0;
};

}  // namespace lanxiu
