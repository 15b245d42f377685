#pragma once
// What the file system says about a path: the facts that decide a folder's state on the
// folder page (folderlock/folder_state.h), as the folder-system backends report them.
#include <cstddef>

namespace lanxiu {

struct PathFacts {
    // The root of a mounted file system: "/" or a mount point on Linux, a volume's root
    // on Windows. Renaming it would move the mount, not a folder.
    bool volumeRoot = false;
    // The path cannot be renamed in place: it does not exist, is no folder (a plain
    // file, a symbolic link), carries the read-only attribute or no write bit, or the
    // user lacks the right to rename it.
    bool readOnly = true;
    // The longest name that the file system of the path's parent allows, in native
    // units: bytes on Linux, UTF-16 units on Windows.
    std::size_t maxNameLength = 255;
};

}  // namespace lanxiu
