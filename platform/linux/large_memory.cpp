#include "platform/large_memory.h"

#include <sys/mman.h>

#include <cstdint>

namespace lanxiu {
namespace {

constexpr std::size_t kLargeBuffer = 4u << 20;

}  // namespace

void AdviseLargeBuffer(void* data, std::size_t size) {
    if (data == nullptr || size < kLargeBuffer) return;
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t page = 4096;
    const std::uintptr_t first = (begin + page - 1) & ~(page - 1);
    const std::uintptr_t last = (begin + size) & ~(page - 1);
    if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

}  // namespace lanxiu
