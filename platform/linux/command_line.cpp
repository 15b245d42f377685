#include "platform/command_line.h"

#include <csignal>

namespace lanxiu {

std::vector<std::filesystem::path> CommandLinePaths(int argc, char** argv) {
    return std::vector<std::filesystem::path>(argv + 1, argv + argc);
}

void KeepRunningWhenOutputCloses() { std::signal(SIGPIPE, SIG_IGN); }

}  // namespace lanxiu
