// libFuzzer target for the container check that both decrypts run before they write:
// any bytes as a container file, or as the plaintext of a genuine stream (see
// container_fuzz_input.h). CheckContainer must return one of a check's outcomes without
// crashing, hanging or allocating much beyond the input.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz/container_fuzz_input.h"

namespace {

std::filesystem::path ScratchFile() {
    // tmpfs when there is one: the stream syncs every file it writes.
    std::error_code error;
    const std::filesystem::path shm = "/dev/shm";
    const auto dir =
        std::filesystem::is_directory(shm, error) ? shm : std::filesystem::temp_directory_path();
    return dir / ("lanxiu-fuzz-" + std::to_string(::getpid()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::filesystem::path scratch = ScratchFile();
    const lanxiu::fuzz::Outcome outcome = lanxiu::fuzz::RunContainerInput(data, size, scratch);
    if (outcome.violation != nullptr) {
        std::fprintf(stderr, "broken promise: %s\n", outcome.violation);
        std::abort();
    }
    return 0;
}
