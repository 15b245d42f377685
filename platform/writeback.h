#pragma once
// Starting a file's writeback early. A file that is synced before it replaces another
// (QSaveFile syncs before its rename) otherwise waits for the whole disk write at the
// end; started while the rest is still being produced, most of it is done by then.
#include <cstdint>

namespace lanxiu {

// Asks the system to start writing [offset, offset + length) of the open file fd to
// disk, without waiting. Does nothing where the system offers no such call.
void StartWriteback(int fd, std::uint64_t offset, std::uint64_t length);

// Started writeback still leaves the disk's own cache to be flushed by the final sync,
// and a disk flushes a large cache slowly (1.5 s for 2 GiB on a virtual disk, with
// nothing else to do meanwhile). Syncing in the background every so many bytes
// overlaps that flush with the work on the rest. 0 where writeback is not started
// early: there the final sync writes everything anyway.
std::uint64_t EarlySyncInterval();

}  // namespace lanxiu
