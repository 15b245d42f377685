/*
 * Keeps the paths of named temporary files in one process-wide table and deletes those still held
 * there when the process ends. A path enters through Remember and leaves through Forget; the
 * signal handler, the terminate handler and the exit hook all walk the table through RemoveAll. A
 * separate sweep finds leftovers by the form of their names, so what FreshTemporaryName builds,
 * IsTemporaryName must accept.
 */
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

#include "platform/ending_signals.h"
#include "platform/file_calls.h"
#include "platform/native_files.h"

namespace fs = std::filesystem;

namespace lanxiu {
namespace {

// A signal handler may only read memory that was set up before and call functions
// that are safe in one: the names lie in a fixed table of C strings, each behind a flag
// that says whether it is complete.
using Unit = fs::path::value_type;
constexpr std::size_t kSlots = 32;
constexpr std::size_t kLongestPath = 4096;

// A slot goes from kFree to kFilling to kHeld and back to kFree; RemoveAll reads the path only in
// kHeld.
enum SlotState : int { kFree, kFilling, kHeld };

struct Slot {
    std::atomic<int> state{kFree};
    Unit path[kLongestPath];
};
static_assert(std::atomic<int>::is_always_lock_free);

Slot gSlots[kSlots];

void RemoveAll() {
    for (Slot& slot : gSlots) {
        if (slot.state.load() != kHeld) continue;
        RemoveFileInHandler(slot.path);
    }
}

extern "C" void RemoveNamesAndEnd(int number) {
    RemoveAll();
    // With the default action back in place, the raise ends the process by this signal instead of
    // entering the handler again.
    std::signal(number, SIG_DFL);
    std::raise(number);
}

constexpr std::string_view kNamePrefix = ".lanxiu-";
constexpr std::string_view kNameSuffix = ".tmp";
constexpr std::size_t kNameDigits = 8;

// Whether name is one that FreshTemporaryName gives.
bool IsTemporaryName(const fs::path::string_type& name) {
    // 8 + 8 + 4 = 20 units, so the index arithmetic below stays within the suffix.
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

std::terminate_handler previousTerminate = nullptr;

void OnTerminate() {
    RemoveAll();
    if (previousTerminate != nullptr) previousTerminate();
    std::abort();
}

}  // namespace

void RemoveTemporaryNamesAtEnd() {
    HandleEndingSignals(RemoveNamesAndEnd);
    previousTerminate = std::set_terminate(OnTerminate);
    std::atexit(RemoveAll);
}

fs::path FreshTemporaryName(const fs::path& folder) {
    static thread_local std::random_device random;
    char name[32];
    // Zero-padded to a fixed width: 0x2a gives .lanxiu-0000002a.tmp.
    std::snprintf(name, sizeof name, "%.*s%08x%.*s", static_cast<int>(kNamePrefix.size()),
                  kNamePrefix.data(), static_cast<unsigned>(random()),
                  static_cast<int>(kNameSuffix.size()), kNameSuffix.data());
    return folder / name;
}

bool HoldTemporary(int fd) { return LockNewFile(fd); }

void RemoveAbandonedTemporaries(const fs::path& folder) {
    ForEachNameIn(folder, [&](const fs::path& name) {
        if (IsTemporaryName(name.native())) RemoveIfUnheld(folder / name);
    });
}

bool TemporaryName::Remember(const fs::path& path) {
    Forget();
    const fs::path::string_type& name = path.native();
    // The terminator needs a place too, so 4095 units is the longest path that fits.
    if (name.size() >= kLongestPath) return false;
    for (std::size_t i = 0; i < std::size(gSlots); ++i) {
        int expected = kFree;
        // The exchange claims the slot atomically, so two threads can't fill the same one.
        if (!gSlots[i].state.compare_exchange_strong(expected, kFilling)) continue;
        name.copy(gSlots[i].path, name.size());
        gSlots[i].path[name.size()] = Unit{};
        // Stored last, so that a signal arriving during the copy finds kFilling and skips the
        // unfinished path.
        gSlots[i].state.store(kHeld);
        slot_ = static_cast<int>(i);
        return true;
    }
    return false;
}

void TemporaryName::Forget() {
    if (slot_ < 0) return;
    // The old path stays in the slot; the state alone keeps RemoveAll from using it.
    gSlots[static_cast<std::size_t>(slot_)].state.store(kFree);
    slot_ = -1;
}

}  // namespace lanxiu
