#pragma once
// One fuzzing input for the settings file, shared by the libFuzzer target and the test
// that replays the checked-in corpus: the bytes are the whole file. They go through the
// reader (file and text), the digest parser and the writer, and each must keep its
// promises whatever the bytes.
#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "password/settings_file.h"

namespace lanxiu::fuzz {

struct SettingsOutcome {
    IniRead read = IniRead::Unreadable;
    // A broken promise, or null.
    const char* violation = nullptr;
};

// Writes the input to scratch as the settings file and runs it through ReadIniValue,
// FindIniValue, DecodeDigestForm and SetIniValue, and checks it against the empty
// password when scratch is named as the settings file.
SettingsOutcome RunSettingsInput(const std::uint8_t* data, std::size_t size,
                                 const std::filesystem::path& scratch);

}  // namespace lanxiu::fuzz
