#pragma once
// Reading a user-chosen path: only a regular file, never blocking on anything else, and
// a file too large for memory reported rather than fatal.
#include <QIODevice>
#include <cstddef>
#include <cstdint>
#include <filesystem>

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

}  // namespace lanxiu
