#pragma once
// The enciphered file stream by path, for the commands: a writer over the safe writer
// (the destination is replaced only when CloseCipherFile succeeds; a writer that fails
// or is dropped leaves it as it was and nothing else behind), a reader over a regular
// file only.
#include <filesystem>

#include "runtime/cipher_file.h"

namespace lanxiu {

// Opens path for writing (mode 4: the destination is created or replaced on a
// successful close) or reading (mode 1), as OpenCipherStream. Returns 0 when the file
// cannot be opened or created, or the mode or level is invalid. Opening an existing
// regular file for reading succeeds whatever it holds; GetCipherFileStatus then tells
// whether its records can be read.
FileNumber OpenCipherFile(const std::filesystem::path& path, int mode, const Text& password,
                          int level);

}  // namespace lanxiu
