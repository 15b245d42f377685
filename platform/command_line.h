#pragma once
// What a command-line program receives from the system and how it takes a closed output.
// One backend a system: linux/command_line.cpp, win32/command_line.cpp.
#include <filesystem>
#include <string>
#include <vector>

namespace lanxiu {

// The arguments after the program's name as paths, as the system handed them over:
// bytes on Linux (a Linux name need not be UTF-8), UTF-16 on Windows, whose narrow argv
// is in the ANSI code page and cannot name every file. argc - 1 empty paths where Windows
// cannot give the wide arguments.
std::vector<std::filesystem::path> CommandLinePaths(int argc, char** argv);

// A reader of the program's output that goes away (`| head`, a closed terminal) does not
// end the program: a write to it fails instead, and the program decides its exit status.
void KeepRunningWhenOutputCloses();

// Tells a windowed program's text (its usage, a refused option) to the user who started
// it: on the terminal or console it was started from (standard error when error), and
// where there is none (a Windows program started from a shortcut) in a message box.
// text is UTF-8.
void TellStarter(const std::string& text, bool error);

}  // namespace lanxiu
