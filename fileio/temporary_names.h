#pragma once
// The named temporary files of this process, removed when it ends before their commit.
//
// A file being written has no name where the file system offers unnamed files (Linux's
// O_TMPFILE). Elsewhere its temporary file carries a name and the plain content of a
// file not yet checked; the name is kept here, and removed by the signals that end a
// program from its terminal (SIGINT, SIGTERM, SIGHUP), by an exception that no one
// catches, and at exit. SIGKILL leaves it: nothing runs then.
#include <filesystem>

namespace lanxiu {

// Removes the remembered names at every end of the process that runs code: the ending
// signals (each is then raised again with its default action; a signal that the process
// was told to ignore stays ignored), std::terminate and exit. Call it once, early in
// main(); it replaces what was installed for those signals before.
void RemoveTemporaryNamesAtEnd();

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
