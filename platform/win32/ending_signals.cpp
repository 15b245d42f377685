#include "platform/ending_signals.h"

#include <csignal>

namespace lanxiu {
namespace {

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGBREAK, SIGABRT};

}  // namespace

void HandleEndingSignals(EndingSignalHandler handler) {
    for (const int number : kEndingSignals) {
        if (std::signal(number, handler) == SIG_IGN) std::signal(number, SIG_IGN);
    }
}

}  // namespace lanxiu
