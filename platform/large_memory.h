#pragma once
// Large buffers on virtual machines: touching fresh memory for the first time costs a
// fault per 4 KiB page, and under a hypervisor each fault is slow (2 s for 512 MiB on
// the machine we measure on, 0.07 s with 2 MiB pages). Whole-file reads
// (ReadWholeFile) and the 128 MiB of scrypt therefore ask for huge pages before first use.
#include <cstddef>

namespace lanxiu {

// Asks the system to back [data, data + size) with huge pages where it can. Call it
// before the memory is first written. Does nothing for small buffers, or where the
// system offers no such thing.
void AdviseLargeBuffer(void* data, std::size_t size);

}  // namespace lanxiu
