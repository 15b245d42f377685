#pragma once
// The look-ups and changes that the program makes on the names of a user's files and
// folders: what a name holds, its size, removing, renaming, a folder's names, free space,
// whether two names are one file, making folders. One backend a system: linux/ takes the
// standard library's calls; win32/ takes Win32's own in the form that reaches a path of
// any length, where the C library's would stop at 260 characters. Opening and reading
// files goes through Qt, which reaches long paths by itself.
//
// The paths that the program holds and shows stay as the user gave them; only the
// backend turns them into the system's long form, at the call.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <system_error>

namespace lanxiu {

// What a name holds. Unknown where the system would not say (no right to the folder, an
// I/O error): something may be there.
enum class EntryKind { Missing, Regular, Folder, Link, Other, Unknown };

// The name's own kind: a last link is a Link, not what it leads to. Windows' links are
// seen as what they stand for (a file or a folder).
EntryKind EntryKindOf(const std::filesystem::path& path);

// The kind of what path leads to, through links.
EntryKind EntryKindThroughLinks(const std::filesystem::path& path);

// The size of the regular file (or what a link leads to) at path.
std::optional<std::uint64_t> FileSizeAt(const std::filesystem::path& path);

// Removes the file or link at path, never a folder; true when a name was removed.
bool RemoveFileAt(const std::filesystem::path& path);

// Gives from the name to, replacing a file there; cross_device_link where the two are on
// different volumes, so that the caller copies instead.
std::error_code RenameReplacing(const std::filesystem::path& from,
                                const std::filesystem::path& to);

// Calls each with every name in folder but "." and "..", a name alone (no folder part);
// stops at the first error, quietly.
void ForEachNameIn(const std::filesystem::path& folder,
                   const std::function<void(const std::filesystem::path& name)>& each);

// The bytes that the user may still write in folder's volume, where the system says.
std::optional<std::uint64_t> FreeBytesAt(const std::filesystem::path& folder);

// Whether a and b both exist and are one file or folder.
bool SameEntry(const std::filesystem::path& a, const std::filesystem::path& b);

// Makes folder and the folders above it that are missing; true when folder is a folder
// afterwards.
bool MakeFolders(const std::filesystem::path& folder);

}  // namespace lanxiu
