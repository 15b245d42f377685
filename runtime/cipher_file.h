#pragma once
// The enciphered file stream: typed records written through authenticated encryption
// under a password, read back in the order written.
//
// A file holds a header (format identifier, version, scrypt parameters, salt, a random
// file key sealed under the key that scrypt derives from the password, a MAC and a
// checksum) and then the records as one plaintext cut into 64 KiB chunks, each sealed
// with AES-256-GCM; the chunk counter and a last-chunk flag form the nonce, so that
// reordered, missing, repeated or appended chunks are detected. docs/container-format.md
// gives every byte.
//
// A stream works over an open device (CipherDevice), never a path: a writer's device is
// made final only when CloseCipherFile succeeds, and dropped when the writer fails or is
// dropped. OpenCipherFile (filecrypt/cipher_file_path.h) gives the commands the form by
// path, over the safe writer.
//
// Reads never stop the program: a read past the end, or into data that does not
// authenticate, returns what it could (0 for an int32, a shorter text or buffer). Data
// that does not authenticate leaves the stream Damaged (GetCipherFileStatus); a read
// past the end is remembered as a short read (CipherFileAtEnd).
#include <QIODevice>
#include <cstdint>
#include <memory>
#include <span>

#include "runtime/types.h"

namespace lanxiu {

// Handle of an open CipherFile; 0 means the open failed.
using FileNumber = int;

inline constexpr int kCipherFileRead = 1;
inline constexpr int kCipherFileWrite = 4;

// The level sets the cost of scrypt: N = 2^(14 + level), r = 8, p = 1. A writer uses
// it; a reader takes the parameters from the header and refuses any that cost more
// than the level's in time or memory. Valid levels are -13 to 6.
inline constexpr int kMinCipherFileLevel = -13;
inline constexpr int kMaxCipherFileLevel = 6;

// The most memory that one stream's key derivation at level takes, writer or reader:
// work that runs several streams at once sizes itself by it.
[[nodiscard]] std::uint64_t KeyDerivationMemory(int level);

// What a stream works over: an open device that can seek. A writer's device is made
// final by Commit once the stream is complete, or dropped by Cancel.
class CipherDevice {
public:
    virtual ~CipherDevice() = default;
    virtual QIODevice& device() = 0;
    [[nodiscard]] virtual bool Commit() { return true; }
    virtual void Cancel() {}
};

// Starts a stream over device for writing (mode 4) or reading (mode 1). Returns 0 when
// the mode or level is invalid, or a writer cannot start; the device goes with it. A
// reader starts over whatever the device holds; GetCipherFileStatus then tells whether
// its records can be read. A writer runs scrypt on a helper thread that ends inside
// CloseCipherFile; a reader runs it before returning. Throws crypto::LibraryFault when
// the cryptographic library failed its self-test, as for every other failure of the
// library, and std::bad_alloc when scrypt's working memory cannot be had.
FileNumber OpenCipherStream(std::unique_ptr<CipherDevice> device, int mode, const Text& password,
                            int level);

enum class CipherFileStatus {
    Intact,         // nothing has gone wrong so far
    Foreign,        // reader: the file does not begin with this format's identifier
    Unsupported,    // reader: a version of the format that this build does not read
    WrongPassword,  // reader: the password does not open the sealed file key
    Damaged,        // reader: the header, the chunk layout or a chunk fails its check
    WriteFailed,    // writer: the disk refused a write, or the file could not be completed
};

// The state of an open stream; Damaged for an unknown handle.
CipherFileStatus GetCipherFileStatus(FileNumber file);

// Records. Writes return false once the stream has failed (or for an unknown handle).
// An int32 is 4 bytes little-endian; a ByteBuffer is its length as 8 bytes
// little-endian followed by its bytes; a Text is its bytes before its first zero byte,
// with no length; WriteBytes writes raw bytes with no length.
[[nodiscard]] bool WriteInt32(FileNumber file, std::int32_t value);
[[nodiscard]] bool WriteByteBuffer(FileNumber file, const ByteBuffer& buffer);
// A ByteBuffer's length field alone, for content written piece by piece with WriteBytes.
[[nodiscard]] bool WriteByteBufferLength(FileNumber file, std::uint64_t length);
[[nodiscard]] bool WriteText(FileNumber file, const Text& text);
[[nodiscard]] bool WriteBytes(FileNumber file, std::span<const std::uint8_t> bytes);

// Writer: leaves room for size bytes at the current position, written later with
// FillReservedBytes (one room at a time; a stream with a room never filled does not
// close). Meanwhile the chunks that hold the room wait in memory, unsealed, while the
// rest of the stream goes on to disk, so that a record that depends on what follows it
// (a digest of a later record) costs no second pass and no wait for the disk.
[[nodiscard]] bool ReserveBytes(FileNumber file, std::size_t size);
[[nodiscard]] bool FillReservedBytes(FileNumber file, std::span<const std::uint8_t> bytes);

// Reads. ReadInt32 gives 0 unless 4 bytes could be read. ReadText gives up to n bytes,
// fewer at the end of the stream.
std::int32_t ReadInt32(FileNumber file);

Text ReadText(FileNumber file, std::size_t n);

// A ByteBuffer read piece by piece, for content too large to hold at once:
// ReadByteBufferLength reads its length field and gives the length, bounded by what the
// stream still holds (a larger stored length is remembered as a short read); ReadBytes
// then copies up to out.size() bytes of it, authenticated, and gives how many (fewer
// only at the end of the stream or on damage).
std::uint64_t ReadByteBufferLength(FileNumber file);
std::size_t ReadBytes(FileNumber file, std::span<std::uint8_t> out);

// Reader: true when every byte of the stream has been read and authenticated, the last
// chunk included, and no read asked for more than the stream held: nothing was cut
// off, appended or framed wrongly.
[[nodiscard]] bool CipherFileAtEnd(FileNumber file);

// Ends the stream and frees the handle. A writer seals the last chunk, waits for its
// key derivation, writes the header and only then commits its device; Intact when the
// device now holds the complete file (a writer that could not complete it is
// WriteFailed), otherwise the status that ended it. A reader gives its status. Damaged
// for an unknown handle. Throws std::bad_alloc when the writer's key derivation ran out
// of memory.
[[nodiscard]] CipherFileStatus CloseCipherFile(FileNumber file);

// Drops a writer without touching the destination (a reader is simply closed).
void DiscardCipherFile(FileNumber file);

}  // namespace lanxiu
