#include "platform/ending_signals.h"

#include <signal.h>

namespace lanxiu {
namespace {

// Every signal whose default action ends the process, whether or not with a core file;
// the real-time ones follow. SIGKILL cannot be caught.
constexpr int kEndingSignals[] = {
    SIGHUP,  SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT,   SIGBUS,  SIGFPE,
    SIGUSR1, SIGSEGV, SIGUSR2, SIGPIPE, SIGALRM, SIGTERM,   SIGXCPU, SIGXFSZ,
    SIGVTALRM, SIGPROF, SIGSYS, SIGSTKFLT, SIGIO, SIGPWR,
};

void Install(int number, EndingSignalHandler handler) {
    struct sigaction current {};
    if (::sigaction(number, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) return;
    struct sigaction action {};
    action.sa_handler = handler;
    // The other ending signals wait while the handler runs.
    sigfillset(&action.sa_mask);
    ::sigaction(number, &action, nullptr);
}

}  // namespace

void HandleEndingSignals(EndingSignalHandler handler) {
    for (const int number : kEndingSignals) Install(number, handler);
    // SIGRTMIN is the first that the C library leaves to programs.
    for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) Install(number, handler);
}

}  // namespace lanxiu
