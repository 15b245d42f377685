#include "platform/command_line.h"

#include <csignal>
#include <cstdio>

namespace lanxiu {

std::vector<std::filesystem::path> CommandLinePaths(int argc, char** argv) {
    return std::vector<std::filesystem::path>(argv + 1, argv + argc);
}

void KeepRunningWhenOutputCloses() { std::signal(SIGPIPE, SIG_IGN); }

void TellStarter(const std::string& text, bool error) {
    std::fputs(text.c_str(), error ? stderr : stdout);
    std::fflush(error ? stderr : stdout);
}

}  // namespace lanxiu
