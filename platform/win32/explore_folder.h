#pragma once
// Showing a folder in Windows' file browser through the shell. Qt-free, so that the
// Windows cross build tests it without Qt.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <filesystem>

namespace lanxiu {

// The shell call as ShellExecuteW has it; tests put a recorder in its place.
using ShellExecuteFunction = HINSTANCE(WINAPI*)(HWND, LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR, INT);

// Asks the shell to show folder in the file browser: the verb "explore" with the folder,
// in backslash form, as its one parameter. No command line is built from the path, so no
// character of it can change what runs. True when the shell took the request.
bool ExploreFolder(const std::filesystem::path& folder, ShellExecuteFunction shellExecute);
bool ExploreFolder(const std::filesystem::path& folder);

}  // namespace lanxiu
