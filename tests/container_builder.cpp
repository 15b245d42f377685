/*
 * Writes a container one record at a time and reads one back through the program's own decrypt.
 * WriteContainerAtLevel enciphers the whole payload before it opens the stream, because the
 * payload's digest is a record that comes ahead of the payload. DecryptedContent restores to a
 * temporary file, reads that into memory and removes it.
 */
#include "tests/container_builder.h"

#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <string_view>

#include <unistd.h>

#include "filecrypt/container.h"
#include "filecrypt/cipher_file_path.h"
#include "runtime/data_protection.h"

namespace lanxiu::test {

ByteBuffer EncipherPayload(ByteBuffer content, const Text& password) {
    const std::string_view keys[] = {InnerKey1, InnerKey2, password};
    CipherDataLayers(content, keys);
    return content;
}

bool WriteContainerAtLevel(const std::filesystem::path& path, const Text& password,
                           const ByteBuffer& content, int level) {
    const std::string_view passwordBytes = TextBytes(password);
    const Text passwordCheck = DataDigest(std::span<const std::uint8_t>(
        reinterpret_cast<const std::uint8_t*>(passwordBytes.data()), passwordBytes.size()));
    const ByteBuffer payload = EncipherPayload(content, password);
    const FileNumber file = OpenCipherFile(path, kCipherFileWrite, password, level);
    if (file == 0) return false;
    const bool written = WriteInt32(file, ContainerMagic) && WriteText(file, passwordCheck) &&
                         WriteText(file, DataDigest(payload)) && WriteByteBuffer(file, payload);
    if (!written) {
        // After a failed write the stream is discarded, not closed as if it were complete.
        DiscardCipherFile(file);
        return false;
    }
    // Closing reports a status of its own, so accepted writes are not enough for true.
    return CloseCipherFile(file) == CipherFileStatus::Intact;
}

std::optional<ByteBuffer> DecryptedContent(const std::filesystem::path& path,
                                           const Text& password, FileOutcome* outcome) {
    // With the process id, this keeps names apart between processes and between successive calls.
    static int counter = 0;
    const std::filesystem::path restored =
        std::filesystem::temp_directory_path() /
        ("lanxiu-restored-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    const FileOutcome result = DecryptContainerToFile(path, restored, password);
    if (outcome) *outcome = result;
    if (result != FileOutcome::Done) return std::nullopt;
    ByteBuffer content;
    {
        // The block closes the stream before the file is removed.
        std::ifstream in(restored, std::ios::binary);
        content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::error_code ignored;
    std::filesystem::remove(restored, ignored);
    return content;
}

}  // namespace lanxiu::test
