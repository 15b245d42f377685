#pragma once
// Part of the Linux folder system, open to its tests.
#include <filesystem>

namespace lanxiu {

// The rename used where a file system refuses RENAME_NOREPLACE: it renames only when
// nothing is found at to. Another program could still create to between the look and
// the rename, which the flag rules out, so the flag is always tried first.
[[nodiscard]] bool RenameIfNameFree(const std::filesystem::path& from,
                                    const std::filesystem::path& to);

}  // namespace lanxiu
