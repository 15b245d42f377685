#pragma once
// The steps of encrypting and decrypting a file, written once for the file page and
// lanxiu-file. Each step gives one FileOutcome; the file page turns it into its status
// text and lanxiu-file into its text and exit status.
//
// Encrypting: CheckPlainInput, (the caller asks where to write), EncryptToContainer.
// Decrypting: DecipherToHeldFile, (the caller asks where to write), PlaceRestoredFile;
// or DecryptContainer in one step, for a caller that knows the output already.
// The callers ask in between, so the steps are separate.
//
// The long steps take an optional WorkProgress, which they restart and advance from
// the thread that runs them; another thread may read it meanwhile.
#include <filesystem>

#include "filecrypt/container.h"
#include "filecrypt/file_outcome.h"
#include "runtime/progress.h"
#include "runtime/types.h"

namespace lanxiu {

// Whether the output may name the input: the file page and lanxiu-file never let a
// container replace its plain file; a restored file may replace its own container
// where the caller allows it.
enum class OutputRule { RefuseInput, MayReplaceInput };

// Encrypt, before asking for the output: InputMissing, InputUnreadable (a folder, a
// pipe, a device) or Done.
[[nodiscard]] FileOutcome CheckPlainInput(const std::filesystem::path& input);

// Reads the input in full and writes a container of it to output under password.
[[nodiscard]] FileOutcome EncryptToContainer(const std::filesystem::path& input,
                                             const std::filesystem::path& output,
                                             const Text& password, OutputRule rule,
                                             WorkProgress* progress = nullptr);

// Decrypt, before asking for the output: checks the container and deciphers its content
// into held, a temporary file in folder (DecryptContainerToHeldFile).
[[nodiscard]] FileOutcome DecipherToHeldFile(const std::filesystem::path& input,
                                             const Text& password,
                                             const std::filesystem::path& folder, HeldFile& held,
                                             WorkProgress* progress = nullptr);

// Makes the content that DecipherToHeldFile left in held the whole of output. input is
// the container's path, checked against output by rule.
[[nodiscard]] FileOutcome PlaceRestoredFile(HeldFile& held, const std::filesystem::path& input,
                                            const std::filesystem::path& output, OutputRule rule,
                                            WorkProgress* progress = nullptr);

// Checks the container at input and writes its restored content as the whole of output
// (DecryptContainerToFile), never holding the content in memory. input is the
// container's path, checked against output by rule.
[[nodiscard]] FileOutcome DecryptContainer(const std::filesystem::path& input,
                                           const std::filesystem::path& output,
                                           const Text& password, OutputRule rule,
                                           WorkProgress* progress = nullptr);

}  // namespace lanxiu
