#pragma once
// The program password, kept in the settings file (settings_file.h) under section "密码",
// key "状态". The value is in one of two forms:
//
//   digest form  "$scrypt$ln=<log2 N>,r=<r>,p=<p>$<salt>$<hash>": scrypt of the password
//                with a fresh 16-byte salt, giving a 32-byte hash; salt and hash in
//                base64 (standard alphabet, no padding). Written by every store.
//   plain form   any other value that holds something besides blanks: the password
//                itself. A new installation ships its password this way; the first
//                successful check rewrites it in the digest form.
//
// Every store also writes the key "摘要" (value "scrypt") into the section: a file that
// has it never takes a plain value again.
//
// Every check reads the file afresh. Only a settings file that is not there at all, on a
// program that has not seen one, is the empty password: a fresh copy starts that way.
// Everything else that yields no well-formed password matches no password at all, so
// that neither damage nor an attacker can switch the password off: a file that cannot be
// read or is too big, a dangling link, a file without the section or the key (random
// bytes, names in another encoding, an empty section ahead of the real one), a value that
// begins like a digest ("$scrypt$", or the start of it) but does not decode or asks for
// more work than the reader allows, an empty or blank value, a plain value in a file
// that has held a digest, and a file that vanished after the program had seen it.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/types.h"

namespace lanxiu {

// The password of a new installation, fixed when the program is built; the login
// window's hint shows it.
Text InitialPassword();

// The stored value ("" when the file, the section or the key is missing, or the file
// cannot be read). The caller holds a copy of what may be a password: wipe it after use.
Text ReadProgramPassword(const std::filesystem::path& programDirectory);

// What a check makes of a settings file that is not there at all.
enum class AbsentSettings {
    EmptyPassword,  // the program has never seen one: a fresh copy, no password yet
    NoPassword,     // it was there (at start, or written since): its loss is damage
};

// Whether typed matches the stored program password. A plain-form value that matches is
// rewritten in the digest form; when that write fails the check still succeeds.
[[nodiscard]] bool VerifyProgramPassword(const std::filesystem::path& programDirectory, const Text& typed,
                           AbsentSettings absent);

// Whether a settings file is there at all in programDirectory (for AbsentSettings).
bool SettingsFilePresent(const std::filesystem::path& programDirectory);

// Stores newPassword in the digest form; false when the settings file could not be
// written, in which case it holds what it held before.
[[nodiscard]] bool StoreProgramPassword(const std::filesystem::path& programDirectory,
                                        const Text& newPassword);

// The digest form, for the store, its tests and its benchmark.

inline constexpr std::string_view kDigestMarker = "$scrypt$";
inline constexpr std::size_t kDigestSaltSize = 16;
inline constexpr std::size_t kDigestHashSize = 32;

struct ScryptCost {
    std::uint32_t ln = 0;  // N = 2^ln
    std::uint32_t r = 0;
    std::uint32_t p = 0;
};

// What every store uses: 32 MiB of memory and about 0.1 s on the development machine
// (bench/bench_password).
inline constexpr ScryptCost kStoreCost{15, 8, 1};

// The most that a stored value may ask of a check: no more memory and no more work
// (N * r * p) than four times kStoreCost. Anything beyond is damage or an attack.
bool WithinReadCap(const ScryptCost& cost);

struct PasswordDigest {
    ScryptCost cost;
    std::array<std::uint8_t, kDigestSaltSize> salt{};
    std::array<std::uint8_t, kDigestHashSize> hash{};
};

// The value in the digest form.
std::string EncodeDigestForm(const PasswordDigest& digest);

// Whether a stored value is meant as the digest form: it begins with "$scrypt$" or is a
// beginning of it. Such a value matches only when it decodes.
bool LooksLikeDigest(std::string_view value);

// Whether a stored value may stand as a plain password: not digest-like, not empty or
// blank, no zero byte.
bool IsPlainPassword(std::string_view value);

// The parts of a digest-form value, or nullopt when it is not one exactly as
// EncodeDigestForm writes it (fields, numbers without leading zeros, base64 without
// padding and with zero spare bits, salt and hash of their sizes) or when its cost is
// beyond WithinReadCap.
std::optional<PasswordDigest> DecodeDigestForm(std::string_view value);

}  // namespace lanxiu
