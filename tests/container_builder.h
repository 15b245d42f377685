#pragma once
// Containers for tests, built in memory: the records written one by one and the payload
// enciphered whole, so that the format has a second writer, apart from the program's
// streamed one, to check the program's encrypt and decrypt against. And the content that
// the program's own decrypt gives back, for tests that look into a container.
#include <filesystem>
#include <optional>

#include "filecrypt/file_outcome.h"
#include "runtime/types.h"

namespace lanxiu::test {

// The container's payload: content under InnerKey1, InnerKey2 and then password.
ByteBuffer EncipherPayload(ByteBuffer content, const Text& password);

// Writes a container of content under password to path, with the key derivation at
// level (the header records it, so the program reads it as any other); false when the
// stream cannot be opened or a write fails.
[[nodiscard]] bool WriteContainerAtLevel(const std::filesystem::path& path, const Text& password,
                                         const ByteBuffer& content, int level);

// The content that lanxiu-file's decrypt (DecryptContainerToFile) restores from the
// container at path; nullopt, with outcome set when given, where it gives no file.
std::optional<ByteBuffer> DecryptedContent(const std::filesystem::path& path,
                                           const Text& password, FileOutcome* outcome = nullptr);

}  // namespace lanxiu::test
