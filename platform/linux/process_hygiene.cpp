#include "platform/process_hygiene.h"

#include <sys/prctl.h>
#include <sys/resource.h>

namespace lanxiu {

void DisableCoreDumps() {
    // Both limits: a hard limit of zero cannot be raised again by this process.
    const rlimit none{0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
    // The limit does not stop a core_pattern that pipes dumps to a helper
    // (systemd-coredump); an undumpable process is not dumped at all unless
    // fs.suid_dumpable asks for dumps that only root can read.
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

}  // namespace lanxiu
