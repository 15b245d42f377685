#pragma once
// The file browser's entry "用岚岫加密" on files and folders, which starts the program with
// the chosen paths. The installer writes its own; this is the portable program's, which
// changes nothing in the system unless the user asks for it (`lanxiu --add-explorer-entries`),
// and takes away exactly what it added. One backend a system: win32/explorer_entries.cpp
// (the current user's classes in the registry), linux/explorer_entries.cpp (none: the
// desktop entry of the package serves there).
#include <filesystem>

namespace lanxiu {

enum class EntriesChange { Done, Failed, NotOnThisSystem };

// program: the full path of the program file that the entries start.
EntriesChange AddExplorerEntries(const std::filesystem::path& program);
EntriesChange RemoveExplorerEntries();

}  // namespace lanxiu
