#pragma once
// The folders that this program locked and that it has not unlocked, kept beside the
// settings file. A locked folder is only renamed, so a user who removes the program
// (or loses its settings) needs to know which folders to rename back: the Windows
// uninstaller reads this list and names those that still exist. It holds paths only,
// never a password.
//
// The file is UTF-16LE text with its byte-order mark and CRLF line ends, one locked
// path (the folder's name as it is while locked) a line: the text that Notepad and the
// uninstaller both read. A folder's path cannot hold a line end on Windows; on Linux a
// path that holds one is not listed.
#include <QString>
#include <QStringList>
#include <filesystem>

namespace lanxiu {

inline constexpr char kLockedFoldersFileName[] = "locked-folders.txt";

// The paths in the list of settingsDirectory; empty when there is no list or it cannot
// be read.
QStringList ReadLockedFolders(const std::filesystem::path& settingsDirectory);

// Adds lockedPath to the list, or takes it away. A list that cannot be written is left
// as it was: the lock or unlock has happened either way, and the user has been told.
void NoteFolderLocked(const std::filesystem::path& settingsDirectory, const QString& lockedPath);
void NoteFolderUnlocked(const std::filesystem::path& settingsDirectory, const QString& lockedPath);

}  // namespace lanxiu
