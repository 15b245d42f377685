#pragma once
// An allocator that wipes every block before it gives it back. A std::vector that
// grows moves its bytes to a new block and frees the old one, and a buffer that is
// dropped frees its block as it was: with this allocator neither leaves a copy of what
// the buffer held in freed memory, wherever the buffer goes and however it ends.
#include <cstddef>
#include <memory>
#include <string>

namespace lanxiu {

// Overwrites memory in a way that the compiler may not drop: the one wipe of the program,
// for content, keys and passwords alike.
void WipeMemory(void* data, std::size_t size);
// The same for the bytes of a secret held as text (a password, or a digest of one),
// which it then empties.
void WipeMemory(std::string& secret);

template <typename T>
class WipingAllocator {
public:
    using value_type = T;

    WipingAllocator() noexcept = default;
    template <typename U>
    WipingAllocator(const WipingAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) { return std::allocator<T>().allocate(n); }
    void deallocate(T* block, std::size_t n) noexcept {
        WipeMemory(block, n * sizeof(T));
        std::allocator<T>().deallocate(block, n);
    }

    template <typename U>
    bool operator==(const WipingAllocator<U>&) const noexcept {
        return true;
    }
};

}  // namespace lanxiu
