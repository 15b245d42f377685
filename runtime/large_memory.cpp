#include "runtime/large_memory.h"

#include <openssl/crypto.h>

#include <cstdint>
#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace lanxiu {
namespace {

constexpr std::size_t kLargeBuffer = 4u << 20;

// OpenSSL's allocations, passed straight to the C library; only the large ones (scrypt's
// working memory) are advised as well.
void* Allocate(std::size_t size, const char*, int) {
    void* block = std::malloc(size);
    if (block != nullptr) AdviseLargeBuffer(block, size);
    return block;
}
void* Reallocate(void* block, std::size_t size, const char*, int) {
    return std::realloc(block, size);
}
void Release(void* block, const char*, int) { std::free(block); }

// Installed before main, before OpenSSL's first allocation; if OpenSSL allocated
// earlier it refuses, and everything works as before, only slower.
const bool gCryptoAllocator = CRYPTO_set_mem_functions(Allocate, Reallocate, Release) == 1;

}  // namespace

void AdviseLargeBuffer(void* data, std::size_t size) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (data == nullptr || size < kLargeBuffer) return;
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t page = 4096;
    const std::uintptr_t first = (begin + page - 1) & ~(page - 1);
    const std::uintptr_t last = (begin + size) & ~(page - 1);
    if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
    (void)data;
    (void)size;
#endif
    (void)gCryptoAllocator;
}

}  // namespace lanxiu
