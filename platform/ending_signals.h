#pragma once
// The signals that end a process unless it handles them.

namespace lanxiu {

extern "C" {
using EndingSignalHandler = void (*)(int);
}

// Sets handler for every signal whose default action ends the process, whether or not
// with a core file (the real-time ones included, where the system has them), with the
// other signals held while it runs. A signal that the process was told to ignore stays
// ignored. SIGKILL cannot be caught.
void HandleEndingSignals(EndingSignalHandler handler);

}  // namespace lanxiu
