// libFuzzer target for the settings file: any bytes as vorna.DAT. The reader, the
// digest parser and the writer must answer without crashing, hanging or reading more
// than the size bound, and keep the promises of settings_fuzz_input.cpp.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz/settings_fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::filesystem::path scratch = [] {
        std::error_code error;
        const std::filesystem::path shm = "/dev/shm";
        const auto dir = std::filesystem::is_directory(shm, error)
                             ? shm
                             : std::filesystem::temp_directory_path();
        // A folder of its own, so that the input is the settings file that a check reads.
        const auto folder = dir / ("lanxiu-settings-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder, error);
        return folder / std::string(lanxiu::kSettingsFileName);
    }();
    const lanxiu::fuzz::SettingsOutcome outcome =
        lanxiu::fuzz::RunSettingsInput(data, size, scratch);
    if (outcome.violation != nullptr) {
        std::fprintf(stderr, "broken promise: %s\n", outcome.violation);
        std::abort();
    }
    return 0;
}
