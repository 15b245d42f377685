#pragma once
// Whole-file reads and writes for the file commands.
#include <QString>

#include "runtime/types.h"

namespace lanxiu {

enum class ReadOutcome { Ok, Unreadable, OutOfMemory };

// Reads the whole file into out, with `spare` bytes of capacity beyond its size so
// that the cipher cascade can work where the bytes lie. A folder, a file that cannot
// be opened and a read that fails part-way are Unreadable; a file too large for
// memory is OutOfMemory, never a crash.
ReadOutcome ReadWholeFile(const QString& path, std::size_t spare, ByteBuffer& out);

// Writes data as the whole content of path. The bytes go to a temporary file beside
// the destination, which replaces it only once complete: on failure the destination
// is as it was and nothing is left behind.
bool WriteWholeFile(const QString& path, const ByteBuffer& data);

}  // namespace lanxiu
