#include "platform/large_memory.h"

namespace lanxiu {

// Large pages on Windows need a privilege that a desktop user does not hold.
void AdviseLargeBuffer(void*, std::size_t) {}

}  // namespace lanxiu
