#pragma once
// The system's file calls under fileio/: opening without blocking, unnamed temporary
// files and the names they are given, permission bits, syncs and locks. One backend a
// system (linux/, win32/); fileio/ holds the rules, this only the calls.
//
// An open file is the C library's descriptor (an int), which QFile takes over.
#include <QFile>
#include <QString>
#include <filesystem>
#include <optional>
#include <system_error>

namespace lanxiu {

// The Qt form of a native path, and back. Paths enter the logic once, where they come
// from a control, a dialog or the command line.
QString QtPath(const std::filesystem::path& path);
std::filesystem::path NativePath(const QString& path);

// Opens the regular file at path for reading, unbuffered, by its native name (a
// Linux name need not be valid UTF-8). Anything else is refused without blocking.
[[nodiscard]] bool OpenRegularFile(const std::filesystem::path& path, QFile& file);

// Makes what was written to the open file fd so far durable; false when the disk
// refused it.
[[nodiscard]] bool SyncToDisk(int fd);

void CloseFile(int fd);

// Whether the system offers files that have no name yet (then a file being written is
// unnamed until its commit); a file system may still refuse one (FUSE does), and
// OpenUnnamedFile then gives -1. Where the system offers none, every temporary file is
// named.
bool OffersUnnamedFiles();

// Whether a file that is open can be given another name; where it cannot, it is closed
// first.
bool RenamesOpenFiles();

// An unnamed file in folder, open for reading and writing, for the owner alone; -1 where
// the file system offers none.
int OpenUnnamedFile(const std::filesystem::path& folder);

// Whether the open file has no name in any folder.
bool HasNoName(int fd);

// A file made at path, which must not exist (a link of any kind counts), open for
// reading and writing, for the owner alone. taken: something was there already.
// Where the system can, the file goes when it is closed, however the process ends (a
// forced end included), until KeepWhenClosed; and it is hidden meanwhile.
struct NewFile {
    int fd = -1;
    bool taken = false;
};
NewFile CreateNewFile(const std::filesystem::path& path);

// The file that CreateNewFile made and that is open as fd stays when closed, as an
// ordinary file, so that it can be given its place; false when that cannot be had.
[[nodiscard]] bool KeepWhenClosed(int fd);

// Gives the unnamed file open as fd the name path.
enum class Naming {
    Done,
    Taken,       // something has that name
    OtherMount,  // path lies on another mount (a bind mount of the same file system too)
    Failed,
};
Naming NameUnnamedFile(int fd, const std::filesystem::path& path);

// Gives the file at from the name to only where to is free (a link of any kind counts),
// in one step; from's name is gone afterwards. The error, if any.
std::error_code MoveToNewName(const std::filesystem::path& from, const std::filesystem::path& to);

// What a write to path reaches. A path that is no symbolic link is itself the target. A
// link is written through: the kernel follows it, never we, so that every protection the
// system applies to following links holds (Linux refuses to follow another user's link
// in a shared sticky folder such as /tmp); it is only asked afterwards which file it
// reached. A link that names no file yet has the kernel create that file, empty, in its
// place (created). nullopt when the kernel refuses, or when it cannot tell which file
// it reached: the write fails rather than guess.
struct LinkTarget {
    std::filesystem::path path;
    bool created = false;
};
std::optional<LinkTarget> ReachThroughLinks(const std::filesystem::path& path);

// The permission bits that the user's file creation mask takes away; nullopt where files
// have no permission bits. When the mask cannot be read, everything but the owner's bits.
std::optional<int> FileCreationMask();

// The permission bits of the regular file at path; nullopt when none is there, or where
// files have no bits.
std::optional<int> RegularFileBits(const std::filesystem::path& path);

// Gives the open file fd the permission bits; true where files have none.
[[nodiscard]] bool SetFileBits(int fd, int bits);

// Whether two existing folders lie on one file system, so that a file in one can be
// given a name in the other.
bool OnOneFileSystem(const std::filesystem::path& a, const std::filesystem::path& b);

// Locks the file just made and open as fd against other writers' sweeps for as long as
// it stays open; false when one holds it. Where an open file cannot be removed at all,
// the open file is its own lock.
[[nodiscard]] bool LockNewFile(int fd);

// Removes the file at path when it is a regular file of this user that no writer holds
// (LockNewFile), without following a link and without waiting on a pipe.
void RemoveIfUnheld(const std::filesystem::path& path);

// Removes the file with this native name; safe in a signal handler.
void RemoveFileInHandler(const std::filesystem::path::value_type* name);

}  // namespace lanxiu
