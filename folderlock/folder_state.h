#pragma once
// The rules of the folder page, as plain values: a path as the user chose or typed it,
// what the file system says about it, and which of the five states the page shows.
#include <cstddef>
#include <filesystem>
#include <string_view>

#include "platform/path_facts.h"

namespace lanxiu {

// A locked folder's name ends in this: a dot and the class identifier of the shell's
// computer object, which makes Windows' file browser show the computer view in the
// folder's place. Upper-case hexadecimal; the test is case-sensitive.
inline constexpr std::string_view kLockSuffix = ".{20D04FE0-3AEA-1069-A2D8-08002B30309D}";

// ProgramFolder: a folder that would be lockable but is, or holds, a place of the
// program's own (its folder, its settings, its result folders). Locking it would hide
// the settings file, and a missing settings file must never be a way around the password.
enum class FolderState { NoFolder, Drive, ReadOnly, Locked, ProgramFolder, Lockable };

// The path that a typed or chosen path names, without a trailing separator, "." and
// ".." parts or doubled separators, so that "photos/" is judged and renamed as "photos".
// A root keeps its separator ("/", "D:\"). On Windows "/" is accepted beside "\".
// Purely textual: nothing is looked up, so ".." after a symbolic link is taken
// as written.
std::filesystem::path CleanFolderPath(const std::filesystem::path& typed);

// Whether the cleaned path is a root as the dialog gives it for a drive: "/" on Linux,
// "D:\" (or "D:") on Windows.
bool IsDriveRoot(const std::filesystem::path& cleaned);

// Whether the path's last kLockSuffix.size() characters are kLockSuffix.
bool EndsInLockSuffix(const std::filesystem::path& path);

// The state of a cleaned path. The conditions are tested in this order and the first
// that holds decides: empty, a drive's or file system's root, not renamable (including
// a last part "." or "..", which names no folder of its own, and a path that is not
// absolute: it would be taken from whatever folder the program was started in), a name
// ending in kLockSuffix, and otherwise lockable. (ProgramFolder is the caller's to
// decide, with FolderHolds.)
FolderState JudgeFolder(const std::filesystem::path& cleaned, const PathFacts& facts);

// Whether folder is place or one of the folders above it, by the file system's own
// identity of folders (so case, symbolic links and other spellings of a path do not
// matter). A place that does not exist yet counts by the folders above it that do.
bool FolderHolds(const std::filesystem::path& folder, const std::filesystem::path& place);

}  // namespace lanxiu
