#pragma once
// Keeping a process's secrets inside the process.

namespace lanxiu {

// Stops the system from saving this process's memory when it crashes (a core file on
// Linux, the heap of a crash report on Windows): a password or a file's plain content
// would outlive the process there, readable by whoever finds the file. On Linux the
// process also becomes undumpable, so other processes of the same user cannot read its
// memory through ptrace or /proc. Call it first thing in main().
void DisableCoreDumps();

}  // namespace lanxiu
