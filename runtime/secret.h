#pragma once
// The one wiped-secret type: passwords, keys and anything derived from them live in a
// Secret, whose bytes are overwritten whenever they are released, moved away from or
// outgrown, so that no copy lingers in freed memory.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "runtime/types.h"
#include "runtime/wiping_allocator.h"

namespace lanxiu {

class Secret {
public:
    Secret() = default;
    // size zero bytes, for keys that a function fills in place.
    explicit Secret(std::size_t size) { Resize(size); }
    explicit Secret(std::string_view bytes) { Assign(bytes); }
    ~Secret() { Wipe(); }

    Secret(const Secret&) = delete;
    Secret& operator=(const Secret&) = delete;
    Secret(Secret&& other) noexcept { TakeFrom(other); }
    Secret& operator=(Secret&& other) noexcept {
        if (this != &other) {
            Wipe();
            TakeFrom(other);
        }
        return *this;
    }

    // The bytes as a Text, for the functions that take passwords and keys.
    const Text& text() const { return bytes_; }
    std::string_view view() const { return bytes_; }
    std::span<const std::uint8_t> span() const {
        return {reinterpret_cast<const std::uint8_t*>(bytes_.data()), bytes_.size()};
    }
    std::uint8_t* data() { return reinterpret_cast<std::uint8_t*>(bytes_.data()); }
    const std::uint8_t* data() const {
        return reinterpret_cast<const std::uint8_t*>(bytes_.data());
    }
    char* chars() { return bytes_.data(); }
    std::size_t size() const { return bytes_.size(); }
    bool empty() const { return bytes_.empty(); }

    // Replaces the content; the old bytes are wiped.
    void Assign(std::string_view bytes) {
        Wipe();
        Reserve(bytes.size());
        bytes_.append(bytes);
    }
    // Grows or shrinks to size bytes (new ones zero), wiping what is given up.
    void Resize(std::size_t size) {
        if (size < bytes_.size()) WipeMemory(bytes_.data() + size, bytes_.size() - size);
        Reserve(size);
        bytes_.resize(size, '\0');
    }
    void Append(std::string_view bytes) {
        Reserve(bytes_.size() + bytes.size());
        bytes_.append(bytes);
    }
    void PushBack(char c) { Append(std::string_view(&c, 1)); }
    // Makes room for capacity bytes, moving the content to a fresh buffer and wiping
    // the old one, so that growing never leaves a copy behind.
    void Reserve(std::size_t capacity) {
        if (capacity <= bytes_.capacity()) return;
        std::string grown;
        grown.reserve(std::max(capacity, 2 * bytes_.capacity()));
        grown.append(bytes_);
        Wipe();
        bytes_.swap(grown);
    }
    void Wipe() {
        WipeMemory(bytes_.data(), bytes_.capacity());
        bytes_.clear();
    }

    friend bool operator==(const Secret& a, const Secret& b) { return a.bytes_ == b.bytes_; }

private:
    void TakeFrom(Secret& other) {
        // A short string lives inside the object and a move copies it: copy, then wipe.
        Reserve(other.bytes_.size());
        bytes_.append(other.bytes_);
        other.Wipe();
    }

    std::string bytes_;
};

}  // namespace lanxiu
