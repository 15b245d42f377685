#include "platform/process_hygiene.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif
#endif

namespace lanxiu {
namespace {

#ifdef _WIN32
// WerSetFlags is looked up in kernel32 rather than declared through werapi.h, which does
// not compile with the mingw-w64 headers of Debian 12 (it uses names it never defines).
using WerSetFlagsFunction = HRESULT(WINAPI*)(DWORD);
constexpr DWORD kWerNoHeap = 1;  // WER_FAULT_REPORTING_FLAG_NOHEAP

void KeepHeapOutOfCrashReports() {
    const HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
    if (kernel == nullptr) return;
    const FARPROC found = ::GetProcAddress(kernel, "WerSetFlags");
    if (found == nullptr) return;
    reinterpret_cast<WerSetFlagsFunction>(reinterpret_cast<void*>(found))(kWerNoHeap);
}
#endif

}  // namespace

void DisableCoreDumps() {
#ifdef _WIN32
    // No crash dialog that waits for the user while the memory is still there, and no
    // heap in the report that Windows Error Reporting may keep or send.
    ::SetErrorMode(::GetErrorMode() | SEM_NOGPFAULTERRORBOX);
    KeepHeapOutOfCrashReports();
#else
    // Both limits: a hard limit of zero cannot be raised again by this process.
    const rlimit none{0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
#ifdef __linux__
    // The limit does not stop a core_pattern that pipes dumps to a helper
    // (systemd-coredump); an undumpable process is not dumped at all unless
    // fs.suid_dumpable asks for dumps that only root can read.
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
#endif
#endif
}

}  // namespace lanxiu
