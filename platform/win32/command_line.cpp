#include "platform/command_line.h"

#include <windows.h>
// after windows.h, which it needs
#include <shellapi.h>

#include <string>

namespace lanxiu {

std::vector<std::filesystem::path> CommandLinePaths(int argc, char** argv) {
    static_cast<void>(argv);
    std::vector<std::filesystem::path> paths;
    int count = 0;
    if (LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count)) {
        for (int i = 1; i < count; ++i) paths.emplace_back(std::wstring(wide[i]));
        ::LocalFree(wide);
    }
    if (static_cast<int>(paths.size()) != argc - 1) paths.assign(argc - 1, std::filesystem::path());
    return paths;
}

// Windows has no SIGPIPE: a write to a closed pipe fails without ending the program.
void KeepRunningWhenOutputCloses() {}

}  // namespace lanxiu
