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

void TellStarter(const std::string& text, bool error) {
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                             nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                          length);
    // A windowed program has no console of its own: the one of the command prompt that
    // started it, where there is one.
    if (::AttachConsole(ATTACH_PARENT_PROCESS)) {
        const HANDLE out = ::GetStdHandle(error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
        DWORD written = 0;
        if (out != INVALID_HANDLE_VALUE && out != nullptr &&
            ::WriteConsoleW(out, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr)) {
            ::FreeConsole();
            return;
        }
        ::FreeConsole();
    }
    ::MessageBoxW(nullptr, wide.c_str(), L"岚岫加密", error ? MB_ICONWARNING : MB_ICONINFORMATION);
}

}  // namespace lanxiu
