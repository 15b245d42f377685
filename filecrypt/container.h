#pragma once
// The encrypted container: one user file under a password.
//
// Inside a CipherFile opened with the password, a container holds four records in
// this order: the int32 ContainerMagic, the 32-character DataDigest of the password, the
// 32-character DataDigest of the payload, and the payload as a ByteBuffer. The payload
// is the user's bytes after three CipherData layers: InnerKey1, InnerKey2, then the
// password.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "filecrypt/file_outcome.h"
#include "runtime/data_protection.h"
#include "runtime/progress.h"
#include "runtime/types.h"

namespace lanxiu {

class HeldFile;

inline constexpr std::int32_t ContainerMagic = 0x05595C00;

// The cost of the stream's key derivation (see OpenCipherFile): scrypt with N = 2^17,
// r = 8, p = 1. Writer and reader pass the same value; a reader refuses files that
// would cost more.
inline constexpr int StreamLevel = 3;

// The two inner cascade keys, GBK bytes fixed when the program is built (the CMake
// settings InnerKey1 and InnerKey2). Containers open to the right content only under
// the inner keys that wrote them.
extern const std::string_view InnerKey1;
extern const std::string_view InnerKey2;

// Bytes that the three layers add to the content: each appends its key check, so a
// container's payload is its content's size plus this.
inline constexpr std::size_t kPayloadOverhead = 3 * kCipherDataOverhead;

// The long forms below look at progress->StopRequested() before every block and before
// the output is made whole; once asked, they end with Cancelled and leave output as it
// was, with nothing beside it.

// Whole files, streamed: the content passes through in blocks of a few MiB and is never
// held whole, so a file of any size fits; the ciphers, the digest (on a helper thread),
// the key derivation (while encrypting) and the disk's writeback all run side by side.

// Writes a container of the regular file at input to output, at level (StreamLevel for
// the user's files; tests and fuzzing seeds take a cheaper one, which the header
// records, so that a reader needs nothing more): Done; InputUnreadable when
// input is no regular file, cannot be opened or read, or changes size while it is read;
// OutputFailed when the container cannot be written. Either way output is as it was.
// progress counts the input's bytes as they go to disk.
[[nodiscard]] FileOutcome EncryptFileToContainer(const std::filesystem::path& input,
                                                 const std::filesystem::path& output,
                                                 const Text& password, int level,
                                                 WorkProgress* progress = nullptr);

// Reads the container at input to its end and checks it; the first test that fails
// decides:
//   OpenFailed        the file cannot be opened (missing, a folder, unreadable);
//   WrongPassword     the password does not open the stream's sealed file key;
//   Tampered          the stream's header is damaged;
//   NotContainer      the first record is not ContainerMagic (a foreign file, an empty
//                     one, one of an unknown format version);
//   WrongPassword     the stored password check differs;
//   Tampered          the payload check differs, or any record failed authentication,
//                     or the stream was cut short or extended;
//   ForeignInnerKeys  every check passed, but the layers' key checks at the payload's
//                     end are not those of this password and these inner keys (a
//                     container from a build with other inner keys);
//   Cancelled         progress asked to stop.
// A record that fails authentication makes the result Tampered at whichever test it
// shows: the header already proved the file a container of this password. Writes
// nothing, and gives Done where the decrypts below go on to write the content: the
// outcome that they give, but for the output's own (NoSpace, OutputFailed).
//
// Whatever the file holds, this returns an outcome and holds at most a few blocks of
// the stream, none larger than the file, plus the key derivation's memory. Like every
// function here, it throws std::bad_alloc only when memory runs out, and
// crypto::LibraryFault when OpenSSL fails. progress counts the container's bytes as
// they are read.
[[nodiscard]] FileOutcome CheckContainer(const std::filesystem::path& input,
                                         const Text& password,
                                         WorkProgress* progress = nullptr);

// Checks the container at input as CheckContainer does and writes its restored content
// to output, which appears only once every check has passed and the whole content is
// on disk. The outcomes are CheckContainer's, in its order, then OutputFailed: a
// damaged container is reported as damaged even when output could not be written
// either. NoSpace, before anything is written, when the payload's length is known to
// exceed the free space where output goes. progress counts the container's bytes as
// they are read.
[[nodiscard]] FileOutcome DecryptContainerToFile(const std::filesystem::path& input,
                                                 const std::filesystem::path& output,
                                                 const Text& password,
                                                 WorkProgress* progress = nullptr);

// The file page's decrypt, in two steps around its save dialog, holding no more of the
// content in memory than DecryptContainerToFile.
//
// First: checks the container at input as CheckContainer does and deciphers its content
// into held, opened in folder (made when missing) or, where folder cannot take it, in
// the system's temporary folder. The outcomes are CheckContainer's in its order, with
// NoSpace once the payload's length is known to exceed the free space of that file
// system, then OutputFailed when held could not be opened or written; only with Done
// does held keep the content, otherwise it is dropped. progress counts the container's
// bytes as they are read, in a count that leaves a share for PlaceHeldFile.
[[nodiscard]] FileOutcome DecryptContainerToHeldFile(const std::filesystem::path& input,
                                                     const Text& password,
                                                     const std::filesystem::path& folder,
                                                     HeldFile& held,
                                                     WorkProgress* progress = nullptr);

// Then: makes the content of held the whole of output (HeldFile::Place): Done,
// NoSpace, OutputFailed or Cancelled, output as it was but for Done. progress, when
// continuing the count of the first step, runs to its end.
[[nodiscard]] FileOutcome PlaceHeldFile(HeldFile& held, const std::filesystem::path& output,
                                        WorkProgress* progress = nullptr);

}  // namespace lanxiu
