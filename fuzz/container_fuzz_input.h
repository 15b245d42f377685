#pragma once
// One fuzzing input for the container check, shared by the libFuzzer target and the
// test that replays the checked-in corpus.
//
// The first byte chooses what the rest is:
//   'S'   the plaintext of a stream, sealed here under kFuzzPassword at kFuzzLevel, so
//         that the record parsing behind the authentication is reached (the fuzzer
//         cannot forge a chunk's tag);
//   else  the bytes of a container file ('F' by convention), read as the user's file
//         would be.
#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "filecrypt/container.h"

namespace lanxiu::fuzz {

inline constexpr char kFuzzPassword[] = "fuzz";
inline constexpr int kFuzzLevel = -12;  // scrypt N = 4: cheap enough for every input

struct Outcome {
    FileOutcome outcome = FileOutcome::OpenFailed;
    // A broken promise of CheckContainer, or empty: an outcome that no check gives (one
    // of an output, which it has none of), or an input that could not even be staged.
    const char* violation = nullptr;
};

// Runs one input through CheckContainer, the window's and lanxiu-file's decrypt with no
// output, using scratch as the file.
Outcome RunContainerInput(const std::uint8_t* data, std::size_t size,
                          const std::filesystem::path& scratch);

}  // namespace lanxiu::fuzz
