#include "platform/writeback.h"

namespace lanxiu {

// Windows has no call that starts a file's writeback without waiting for it: the final
// sync writes everything.
void StartWriteback(int, std::uint64_t, std::uint64_t) {}

std::uint64_t EarlySyncInterval() { return 0; }

}  // namespace lanxiu
