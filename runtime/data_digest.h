#pragma once
// The text digest of content and passwords: the container's checks of its payload and
// of the password.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "runtime/types.h"

namespace lanxiu {

// Lowercase hex of the first 16 bytes of SHA-256 of data: always 32 characters, none of
// them zero, the same in every run.
Text DataDigest(const ByteBuffer& data);
Text DataDigest(std::span<const std::uint8_t> data);

// DataDigest of bytes given piece by piece: Finish gives DataDigest of all the pieces
// joined in order. Finish once.
class DataDigester {
public:
    DataDigester();
    ~DataDigester();
    DataDigester(const DataDigester&) = delete;
    DataDigester& operator=(const DataDigester&) = delete;
    void Update(std::span<const std::uint8_t> piece);
    Text Finish();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Whether two digests (or any texts) are byte for byte equal, in time that depends on
// their lengths alone.
[[nodiscard]] bool DigestsEqual(std::string_view a, std::string_view b);


}  // namespace lanxiu
