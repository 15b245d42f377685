#pragma once
// How this system reads the text of a path, before anything is looked up, and what its
// file browser makes of a locked folder. One backend a system: linux/path_syntax.cpp,
// win32/path_syntax.cpp.
#include <filesystem>

namespace lanxiu {

// A typed path (not empty) without a trailing separator, "." and ".." parts or doubled
// separators, as this system reads them: on Windows "/" is a separator beside "\" and a
// network path (\\server\share\folder) keeps its two leading separators; on Linux any run
// of leading separators is the root.
std::filesystem::path CleanPathSyntax(const std::filesystem::path& typed);

// Whether a cleaned path names the same place from whatever folder the program runs in;
// on Windows a network path does too.
bool IsAbsolutePathSyntax(const std::filesystem::path& cleaned);

// Whether the file browser still opens a locked folder as a folder: the locked name hides
// a folder only from Windows' file browser.
bool FileBrowserOpensLockedFolders();

}  // namespace lanxiu
