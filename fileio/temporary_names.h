#pragma once
// The named temporary files of this process, removed when it ends before their commit.
//
// A file being written has no name where the file system offers unnamed files (Linux's
// O_TMPFILE). Elsewhere (FUSE, which is how exFAT and NTFS sticks are mounted on Linux;
// Windows) its temporary file carries a name and the plain content of a file not yet
// checked; the name is kept here, and removed by every signal whose default is to end
// the process, by an exception that no one catches, and at exit. SIGKILL and a power cut
// leave it: nothing runs then. Such a file is locked while it is written, so that the
// next write into its folder, by this process or another, removes what was left.
#include <filesystem>

namespace lanxiu {

// Removes the remembered names at every end of the process that runs code: every signal
// whose default action ends the process (each is then raised again with that default;
// a signal that the process was told to ignore stays ignored), std::terminate and exit.
// Call it once, early in main(); it replaces what was installed for those signals before.
void RemoveTemporaryNamesAtEnd();

// A fresh name for a temporary file of ours in folder: ".lanxiu-" eight hexadecimal
// digits ".tmp".
std::filesystem::path FreshTemporaryName(const std::filesystem::path& folder);

// Locks the temporary file just created and open as fd for as long as it stays open;
// false when another writer's sweep holds it (it is then that sweep's to remove).
[[nodiscard]] bool HoldTemporary(int fd);

// Removes from folder the temporary files of ours that no running writer holds: what a
// writer killed outright or a power cut left. Only regular files of this user under our
// name pattern are touched.
void RemoveAbandonedTemporaries(const std::filesystem::path& folder);

// A name remembered for removal while it lives. Remember before the file is created,
// so that no moment passes in which it exists unremembered.
class TemporaryName {
public:
    TemporaryName() = default;
    ~TemporaryName() { Forget(); }
    TemporaryName(const TemporaryName&) = delete;
    TemporaryName& operator=(const TemporaryName&) = delete;

    // False when the name cannot be held (too long, or too many at once): the file must
    // not be created then.
    [[nodiscard]] bool Remember(const std::filesystem::path& path);
    // The file is gone or has its final name: the name is no longer removed.
    void Forget();

private:
    int slot_ = -1;
};

}  // namespace lanxiu
