#include "fileio/temporary_names.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <iterator>

#ifdef _WIN32
#include <wchar.h>
#else
#include <signal.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace lanxiu {
namespace {

// A signal handler may only read memory that was set up before and call functions
// that are safe in one: the names lie in a fixed table of C strings, each behind a flag
// that says whether it is complete.
using Unit = fs::path::value_type;
constexpr std::size_t kSlots = 32;
constexpr std::size_t kLongestPath = 4096;

enum SlotState : int { kFree, kFilling, kHeld };

struct Slot {
    std::atomic<int> state{kFree};
    Unit path[kLongestPath];
};
static_assert(std::atomic<int>::is_always_lock_free);

Slot slots[kSlots];

void RemoveAll() {
    for (Slot& slot : slots) {
        if (slot.state.load() != kHeld) continue;
#ifdef _WIN32
        ::_wunlink(slot.path);
#else
        ::unlink(slot.path);
#endif
    }
}

extern "C" void RemoveNamesAndEnd(int number) {
    RemoveAll();
    std::signal(number, SIG_DFL);
    std::raise(number);
}

#ifdef _WIN32
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGBREAK};
#else
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};
#endif

std::terminate_handler previousTerminate = nullptr;

void OnTerminate() {
    RemoveAll();
    if (previousTerminate != nullptr) previousTerminate();
    std::abort();
}

}  // namespace

void RemoveTemporaryNamesAtEnd() {
    for (const int number : kEndingSignals) {
#ifdef _WIN32
        if (std::signal(number, RemoveNamesAndEnd) == SIG_IGN) std::signal(number, SIG_IGN);
#else
        struct sigaction current {};
        if (::sigaction(number, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = RemoveNamesAndEnd;
        sigemptyset(&action.sa_mask);
        ::sigaction(number, &action, nullptr);
#endif
    }
    previousTerminate = std::set_terminate(OnTerminate);
    std::atexit(RemoveAll);
}

bool TemporaryName::Remember(const fs::path& path) {
    Forget();
    const fs::path::string_type& name = path.native();
    if (name.size() >= kLongestPath) return false;
    for (std::size_t i = 0; i < std::size(slots); ++i) {
        int expected = kFree;
        if (!slots[i].state.compare_exchange_strong(expected, kFilling)) continue;
        name.copy(slots[i].path, name.size());
        slots[i].path[name.size()] = Unit{};
        slots[i].state.store(kHeld);
        slot_ = static_cast<int>(i);
        return true;
    }
    return false;
}

void TemporaryName::Forget() {
    if (slot_ < 0) return;
    slots[static_cast<std::size_t>(slot_)].state.store(kFree);
    slot_ = -1;
}

}  // namespace lanxiu
