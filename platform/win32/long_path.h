#pragma once
// The form of a path that Win32's file calls take at any length.
#include <filesystem>
#include <string>

namespace lanxiu {

// path as the system's full path ("\\?\C:\..." or "\\?\UNC\server\share\..."), which
// the calls take past 260 characters without the system's long-path policy. The full
// path is the system's own reading of path (GetFullPathNameW): "/" as a separator, "."
// and ".." parts, a relative path against the working folder, and the trailing dots and
// blanks that Windows drops from a name, so that the long form names exactly what the
// plain path would. A path already in that form, a device path ("\\.\") and a path the
// system cannot read stay as they are.
std::wstring LongPathForm(const std::filesystem::path& path);

}  // namespace lanxiu
