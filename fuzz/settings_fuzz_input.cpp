#include "fuzz/settings_fuzz_input.h"

#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "password/ini_text.h"
#include "password/password_store.h"
#include "runtime/secret.h"

namespace lanxiu::fuzz {
namespace {

// The section "密码" and the key "状态" in GBK, as the program reads them.
constexpr std::string_view kSection = "\xC3\xDC\xC2\xEB";
constexpr std::string_view kKey = "\xD7\xB4\xCC\xAC";

// What the text functions must promise for content, or null.
const char* CheckText(std::string_view content) {
    const std::optional<std::string_view> found = FindIniValue(content, kSection, kKey);
    if (found) {
        if (found->data() < content.data() ||
            found->data() + found->size() > content.data() + content.size())
            return "the value does not lie inside the text";
        if (found->find('\0') != std::string_view::npos) return "the value holds a zero byte";
        // A digest-form value has one spelling only, and never asks beyond the cap.
        if (const auto digest = DecodeDigestForm(*found)) {
            if (!WithinReadCap(digest->cost)) return "a digest beyond the cap was accepted";
            if (EncodeDigestForm(*digest) != *found) return "a digest has a second spelling";
        }
    }
    // A written value reads back as written, whatever surrounds it.
    for (std::string_view value : {std::string_view("B7654321"), std::string_view(" 'x' ")}) {
        const std::optional<std::string> updated = SetIniValue(content, kSection, kKey, value);
        if (!updated) return "a writable value was refused";
        const std::optional<std::string_view> back = FindIniValue(*updated, kSection, kKey);
        if (!back || *back != value) return "a written value does not read back";
    }
    return nullptr;
}

}  // namespace

SettingsOutcome RunSettingsInput(const std::uint8_t* data, std::size_t size,
                                 const std::filesystem::path& scratch) {
    SettingsOutcome outcome;
    const std::string_view content(reinterpret_cast<const char*>(data), size);
    {
        std::ofstream out(scratch, std::ios::binary | std::ios::trunc);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        if (!out) {
            outcome.violation = "could not write the input";
            return outcome;
        }
    }
    const IniValue read = ReadIniValue(scratch, kSection, kKey);
    const Secret& value = read.value;
    outcome.read = read.read;
    const std::optional<std::string_view> found = FindIniValue(content, kSection, kKey);
    if (size > kMaxSettingsFileSize) {
        if (outcome.read != IniRead::Unreadable) outcome.violation = "an oversized file was read";
        return outcome;
    }
    if (outcome.read == IniRead::NoFile || outcome.read == IniRead::Unreadable) {
        outcome.violation = "a readable file was not read";
    } else if ((outcome.read == IniRead::Found) != found.has_value()) {
        outcome.violation = "the file and its text disagree on the entry";
    } else if (found && value.view() != *found) {
        outcome.violation = "the file and its text disagree on the value";
    } else if (!found && !value.view().empty()) {
        outcome.violation = "a value came without an entry";
    }
    if (outcome.violation == nullptr) outcome.violation = CheckText(content);
    // Whatever the file holds, it never stands for "no password": only a file that is
    // not there at all does, on a program that never saw one. The check runs last, as a
    // plain match would rewrite the file.
    if (outcome.violation == nullptr && scratch.filename() == kSettingsFileName &&
        VerifyProgramPassword(scratch.parent_path(), Text(), AbsentSettings::EmptyPassword))
        outcome.violation = "the empty password matched a file that is there";
    return outcome;
}

}  // namespace lanxiu::fuzz
