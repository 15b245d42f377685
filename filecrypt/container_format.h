#pragma once
// The container's records before and after its payload, as container.h describes them:
// the one writer and the one reader of the leading records, the payload's keys, and the
// build's inner keys. The streams that carry the payload are container.cpp's.
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "filecrypt/file_outcome.h"
#include "runtime/cipher_file.h"
#include "runtime/types.h"

namespace lanxiu {

// The keys of the payload's three CipherData layers, in the order they are applied:
// InnerKey1, InnerKey2, then the password.
std::array<std::string_view, 3> PayloadKeys(const Text& password);

// Writes the records before the payload: ContainerMagic, the password's check, room for
// the payload's check (FillPayloadCheck, once the payload is written), and the payload's
// length field; false when a write fails.
[[nodiscard]] bool WriteLeadingRecords(FileNumber file, const Text& password,
                                       std::uint64_t payloadLength);

// Writes the payload's check into the room that WriteLeadingRecords left.
[[nodiscard]] bool FillPayloadCheck(FileNumber file, const Text& payloadCheck);

// The records before the payload as read, checked in the order that decides a container's
// status: the stream's own (password, header), then the magic, then the password's check.
// Done with the stored payload check and the payload's length (bounded by what the stream
// holds), or the outcome that ends the read.
struct LeadingRecords {
    FileOutcome outcome = FileOutcome::Tampered;
    Text payloadCheck;
    std::uint64_t payloadLength = 0;
};
LeadingRecords ReadLeadingRecords(FileNumber file, const Text& password);

}  // namespace lanxiu
