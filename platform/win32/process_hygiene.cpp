#include "platform/process_hygiene.h"

#include <windows.h>

namespace lanxiu {
namespace {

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

}  // namespace

void DisableCoreDumps() {
    // No crash dialog that waits for the user while the memory is still there, and no
    // heap in the report that Windows Error Reporting may keep or send.
    ::SetErrorMode(::GetErrorMode() | SEM_NOGPFAULTERRORBOX);
    KeepHeapOutOfCrashReports();
}

}  // namespace lanxiu
