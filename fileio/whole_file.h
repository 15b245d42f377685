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
#include <functional>
#include <memory>
#include <optional>
#include <span>

#include "platform/native_files.h"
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

// Whether path names a regular file (after following symbolic links).
[[nodiscard]] bool IsRegularFile(const std::filesystem::path& path);

// Whether a and b name the same existing file.
[[nodiscard]] bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b);

// Reads exactly size bytes from device into out; false when it ends or fails first.
[[nodiscard]] bool ReadExactly(QIODevice& device, std::uint8_t* out, std::size_t size);

// Writes all of data to device in pieces; false as soon as a write falls short.
// The path forms below use it; tests hand it a device that fails after N bytes.
[[nodiscard]] bool WriteAll(QIODevice& device, std::span<const std::uint8_t> data);
// Who may read a file that the program writes, where the system has permission bits.
enum class FileAccess {
    // What the user's file creation mask allows a new file. A file replaced keeps its
    // bits within that, never more: another user's 0666 does not make plain content
    // readable by all.
    AsCreated,
    // The owner alone (0600), whatever was there: the settings file.
    OwnerOnly,
};

// What a write does to a file already at the path.
enum class Existing {
    Replace,  // a regular file is replaced, a link written through
    Keep,     // the write only ever makes a new name: anything there (a link leading
              // nowhere included) makes it fail, and stays as it is
};

// A file being written in place of path. Open refuses a destination that exists and
// is not a regular file (a folder, a device, a pipe stay as they are). A symbolic link
// is written through, whatever its name, when the kernel follows it for this user (it
// refuses, for one, another user's link in a shared sticky folder): what it names is
// replaced, and the link stays. Writes go to a temporary file in that file's folder,
// reached through device(), which may seek; only the owner can read it, and it has no
// name until Commit where the file system offers unnamed files (otherwise see
// temporary_names.h). Commit syncs it, gives it its permission bits (FileAccess) and
// replaces the destination; a SafeFile that is cancelled or dropped before Commit
// leaves the destination as it was and nothing else behind.
class SafeFile {
public:
    SafeFile();
    ~SafeFile();
    SafeFile(const SafeFile&) = delete;
    SafeFile& operator=(const SafeFile&) = delete;

    [[nodiscard]] bool Open(const std::filesystem::path& path,
                            FileAccess access = FileAccess::AsCreated,
                            Existing existing = Existing::Replace);
    // The folder of the open file's temporary file: where its bytes take room.
    const std::filesystem::path& folder() const;
    QIODevice& device();
    // The open file's descriptor where the system has one (for writeback hints), else -1.
    int handle() const;
    [[nodiscard]] bool Commit();
    void Cancel();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Content written before the place that it goes to is known (the file page checks and
// deciphers a container before it asks where to save it): a temporary file in a folder,
// unnamed where the file system offers that, otherwise named and remembered for removal
// (temporary_names.h). Place makes it the whole of a chosen path; a HeldFile that is
// cancelled or dropped before that leaves nothing behind.
class HeldFile {
public:
    HeldFile();
    ~HeldFile();
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

    // false, and nothing made, for an empty folder.
    [[nodiscard]] bool Open(const std::filesystem::path& folder);
    QIODevice& device();
    // The folder given to Open: its file system holds the content.
    const std::filesystem::path& folder() const { return folder_; }
    // The bytes held so far; 0 when none can be.
    std::uint64_t size();

    enum class Placed { Done, Failed, NoSpace, Stopped };
    // Makes the content, from its start to the device's end, the whole of destination,
    // under SafeFile's rules (a link is written through as the kernel allows, only a
    // regular file is replaced, FileAccess::AsCreated). On the held file's mount it is
    // given its name there, otherwise (another file system, or the same one through a
    // bind mount) it is copied in blocks through a SafeFile, after a look at the free
    // space there (NoSpace). step is told how many
    // bytes each block brought (a placement by name counts all of them at once, after
    // the sync) and stops the placement, before destination is touched, by answering
    // false. Whatever the result, the held file is gone afterwards.
    [[nodiscard]] Placed Place(const std::filesystem::path& destination,
                               const std::function<bool(std::uint64_t)>& step);
    void Cancel();

private:
    Placed CopyTo(const std::filesystem::path& target, std::uint64_t size,
                  const std::function<bool(std::uint64_t)>& step);

    struct State;
    std::unique_ptr<State> state_;
    std::filesystem::path folder_;
};

// The bytes that an unprivileged writer may still put into the file system of folder;
// nullopt when that cannot be asked.
std::optional<std::uint64_t> AvailableSpace(const std::filesystem::path& folder);

// Tests stand in for the file system's answer: while set, AvailableSpace returns what
// query gives. Empty ends it.
void OverrideAvailableSpace(
    std::function<std::optional<std::uint64_t>(const std::filesystem::path&)> query);

// Writes data as the whole content of path through a SafeFile.
[[nodiscard]] bool WriteWholeFile(const std::filesystem::path& path,
                                  std::span<const std::uint8_t> data,
                                  FileAccess access = FileAccess::AsCreated,
                                  Existing existing = Existing::Replace);

}  // namespace lanxiu
