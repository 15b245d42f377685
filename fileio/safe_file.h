#pragma once
// The one safe writer of the program.
//
// Every file that the program writes (a container, a restored file, the settings file)
// goes to a temporary file beside its destination and replaces the destination only
// once complete and synced: a failed or interrupted write never leaves a half-written
// file and never destroys the file that it was to replace.
#include <QIODevice>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>

#include "platform/native_files.h"

namespace lanxiu {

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

// Writes data as the whole content of path through a SafeFile.
[[nodiscard]] bool WriteWholeFile(const std::filesystem::path& path,
                                  std::span<const std::uint8_t> data,
                                  FileAccess access = FileAccess::AsCreated,
                                  Existing existing = Existing::Replace);

}  // namespace lanxiu
