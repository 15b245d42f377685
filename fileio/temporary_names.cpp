#include "fileio/temporary_names.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iterator>
#include <random>
#include <string_view>
#include <system_error>

#ifdef _WIN32
#include <wchar.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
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
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGBREAK, SIGABRT};
#else
// Every signal whose default action ends the process, whether or not with a core file;
// the real-time ones follow. SIGKILL cannot be caught.
constexpr int kEndingSignals[] = {
    SIGHUP,  SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT,   SIGBUS,  SIGFPE,
    SIGUSR1, SIGSEGV, SIGUSR2, SIGPIPE, SIGALRM, SIGTERM,   SIGXCPU, SIGXFSZ,
    SIGVTALRM, SIGPROF, SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGIO
    SIGIO,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};
#endif

constexpr std::string_view kNamePrefix = ".lanxiu-";
constexpr std::string_view kNameSuffix = ".tmp";
constexpr std::size_t kNameDigits = 8;

// Whether name is one that FreshTemporaryName gives.
bool IsTemporaryName(const fs::path::string_type& name) {
    if (name.size() != kNamePrefix.size() + kNameDigits + kNameSuffix.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned>(name[i]);
        if (i < kNamePrefix.size()) {
            if (c != static_cast<unsigned char>(kNamePrefix[i])) return false;
        } else if (i < kNamePrefix.size() + kNameDigits) {
            if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
        } else if (c != static_cast<unsigned char>(kNameSuffix[i - kNamePrefix.size() - kNameDigits])) {
            return false;
        }
    }
    return true;
}

void InstallRemoval(int number) {
#ifdef _WIN32
    if (std::signal(number, RemoveNamesAndEnd) == SIG_IGN) std::signal(number, SIG_IGN);
#else
    struct sigaction current {};
    if (::sigaction(number, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) return;
    struct sigaction action {};
    action.sa_handler = RemoveNamesAndEnd;
    // The other ending signals wait while the names go.
    sigfillset(&action.sa_mask);
    ::sigaction(number, &action, nullptr);
#endif
}

std::terminate_handler previousTerminate = nullptr;

void OnTerminate() {
    RemoveAll();
    if (previousTerminate != nullptr) previousTerminate();
    std::abort();
}

}  // namespace

void RemoveTemporaryNamesAtEnd() {
    for (const int number : kEndingSignals) InstallRemoval(number);
#ifndef _WIN32
    // SIGRTMIN is the first that the C library leaves to programs.
    for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) InstallRemoval(number);
#endif
    previousTerminate = std::set_terminate(OnTerminate);
    std::atexit(RemoveAll);
}

fs::path FreshTemporaryName(const fs::path& folder) {
    static thread_local std::random_device random;
    char name[32];
    std::snprintf(name, sizeof name, "%.*s%08x%.*s", static_cast<int>(kNamePrefix.size()),
                  kNamePrefix.data(), static_cast<unsigned>(random()),
                  static_cast<int>(kNameSuffix.size()), kNameSuffix.data());
    return folder / name;
}

bool HoldTemporary(int fd) {
#ifdef _WIN32
    // An open file cannot be removed by another process on Windows: the handle holds it.
    (void)fd;
    return true;
#else
    return ::flock(fd, LOCK_EX | LOCK_NB) == 0;
#endif
}

void RemoveAbandonedTemporaries(const fs::path& folder) {
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const fs::path& path = it->path();
        if (!IsTemporaryName(path.filename().native())) continue;
#ifdef _WIN32
        // Fails for a file that a running writer has open.
        ::_wunlink(path.c_str());
#else
        // Opened without following a link and without waiting on a pipe; only a plain
        // file of this user's that no writer holds is removed.
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat info{};
        struct stat named{};
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::lstat(path.c_str(), &named) == 0 &&
            named.st_dev == info.st_dev && named.st_ino == info.st_ino) {
            ::unlink(path.c_str());
        }
        ::close(fd);
#endif
    }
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
