#pragma once
// Whole-file reads of a user-chosen path, and the one safe writer of the program.
//
// Every file that the program writes (a container, a restored file, the settings file)
// goes to a temporary file beside its destination and replaces the destination only
// once complete and synced: a failed or interrupted write never leaves a half-written
// file and never destroys the file that it was to replace.
#include <QFile>
#include <QIODevice>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>

#include "runtime/types.h"

namespace lanxiu {

enum class ReadOutcome { Ok, Unreadable, OutOfMemory };

// Reads the whole regular file at path into out, with `spare` bytes of capacity beyond
// its size so that a cipher can work where the bytes lie. Only a regular file is read:
// a folder, a named pipe, a device or a socket is Unreadable at once, before anything
// is read from it (a pipe would block, /dev/zero would never end). A file that cannot
// be opened and a read that fails part-way are Unreadable; a file too large for memory
// is OutOfMemory, never a crash.
[[nodiscard]] ReadOutcome ReadWholeFile(const std::filesystem::path& path, std::size_t spare,
                                        ByteBuffer& out);

// Opens the regular file at path for reading, unbuffered, by its native name (a
// Linux name need not be valid UTF-8). Anything else is refused without blocking.
[[nodiscard]] bool OpenRegularFile(const std::filesystem::path& path, QFile& file);

// Whether path names a regular file (after following symbolic links).
[[nodiscard]] bool IsRegularFile(const std::filesystem::path& path);

// Whether a and b name the same existing file.
[[nodiscard]] bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b);

// Writes all of data to device in pieces; false as soon as a write falls short.
// The path forms below use it; tests hand it a device that fails after N bytes.
[[nodiscard]] bool WriteAll(QIODevice& device, std::span<const std::uint8_t> data);

// A file being written in place of path. Open refuses a destination that exists and
// is not a regular file (a folder, a device, a pipe stay as they are). A symbolic link
// is written through, whatever its name: what it finally names is replaced, and the
// link stays. Writes go to a temporary file in that file's folder, reached through
// device(), which may seek; it has no name until Commit where the file system offers
// unnamed files (otherwise see temporary_names.h). Commit syncs it and replaces the
// destination; a SafeFile that is cancelled or dropped before Commit leaves the
// destination as it was and nothing else behind.
class SafeFile {
public:
    SafeFile();
    ~SafeFile();
    SafeFile(const SafeFile&) = delete;
    SafeFile& operator=(const SafeFile&) = delete;

    [[nodiscard]] bool Open(const std::filesystem::path& path);
    QIODevice& device();
    // The open file's descriptor where the system has one (for writeback hints), else -1.
    int handle() const;
    [[nodiscard]] bool Commit();
    void Cancel();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Writes data as the whole content of path through a SafeFile.
[[nodiscard]] bool WriteWholeFile(const std::filesystem::path& path,
                                  std::span<const std::uint8_t> data);

// The Qt form of a native path, and back. Paths enter the logic once, where they come
// from a control, a dialog or the command line.
QString QtPath(const std::filesystem::path& path);
std::filesystem::path NativePath(const QString& path);

}  // namespace lanxiu
