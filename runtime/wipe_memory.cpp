#include <cstring>

#include "runtime/wiping_allocator.h"

namespace lanxiu {
namespace {

// Called through a volatile pointer, the compiler cannot know that this is memset and
// so cannot drop a wipe of memory that is freed right after it.
void* (*const volatile gWipe)(void*, int, std::size_t) = std::memset;

}  // namespace

void WipeMemory(void* data, std::size_t size) {
    if (data != nullptr && size > 0) gWipe(data, 0, size);
}

void WipeMemory(std::string& secret) {
    WipeMemory(secret.data(), secret.size());
    secret.clear();
}

}  // namespace lanxiu
