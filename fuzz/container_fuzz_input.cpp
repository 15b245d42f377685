#include "fuzz/container_fuzz_input.h"

#include <fstream>
#include <span>

#include "filecrypt/cipher_file_path.h"

namespace lanxiu::fuzz {

Outcome RunContainerInput(const std::uint8_t* data, std::size_t size,
                          const std::filesystem::path& scratch) {
    Outcome outcome;
    const bool sealed = size > 0 && data[0] == 'S';
    const std::span<const std::uint8_t> rest =
        size > 0 ? std::span<const std::uint8_t>(data + 1, size - 1)
                 : std::span<const std::uint8_t>();
    if (sealed) {
        const FileNumber file =
            OpenCipherFile(scratch, kCipherFileWrite, kFuzzPassword, kFuzzLevel);
        if (file == 0 || !WriteBytes(file, rest) || CloseCipherFile(file) != CipherFileStatus::Intact) {
            outcome.violation = "could not seal the input";
            return outcome;
        }
    } else {
        std::ofstream out(scratch, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(rest.data()),
                  static_cast<std::streamsize>(rest.size()));
        if (!out) {
            outcome.violation = "could not write the input";
            return outcome;
        }
    }

    outcome.outcome = CheckContainer(scratch, kFuzzPassword);
    switch (outcome.outcome) {
        case FileOutcome::Done:
        case FileOutcome::OpenFailed:
        case FileOutcome::NotContainer:
        case FileOutcome::WrongPassword:
        case FileOutcome::Tampered:
        case FileOutcome::ForeignInnerKeys:
            break;
        default:
            outcome.violation = "an outcome that a check cannot give";
    }
    return outcome;
}

}  // namespace lanxiu::fuzz
