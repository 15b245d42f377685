#include "password/password_store.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <span>

#include "build_settings.h"
#include "password/settings_file.h"
#include "runtime/crypto_core.h"
#include "runtime/hex.h"
#include "runtime/secret.h"

namespace fs = std::filesystem;

namespace lanxiu {
namespace {

// The section "密码" and the key "状态" as the file holds them: GBK bytes.
constexpr std::string_view kPasswordSection = "\xC3\xDC\xC2\xEB";
constexpr std::string_view kPasswordKey = "\xD7\xB4\xCC\xAC";
// The key "摘要" beside it, written with every digest: from then on the file never
// takes a plain value again, so that damage to the digest cannot turn it into a
// password that anyone reading the file would know.
constexpr std::string_view kDigestOnlyKey = "\xD5\xAA\xD2\xAA";
constexpr std::string_view kDigestOnlyValue = "scrypt";

constexpr char kBase64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string Base64(std::span<const std::uint8_t> bytes) {
    std::string out;
    std::uint32_t bits = 0;
    int count = 0;
    for (std::uint8_t b : bytes) {
        bits = (bits << 8) | b;
        count += 8;
        while (count >= 6) {
            count -= 6;
            out.push_back(kBase64Alphabet[(bits >> count) & 0x3F]);
        }
    }
    if (count > 0) out.push_back(kBase64Alphabet[(bits << (6 - count)) & 0x3F]);
    return out;
}

int Base64Digit(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Decodes text into exactly out.size() bytes; false for any other length, a byte
// outside the alphabet (padding included) or spare bits that are not zero, so that each
// byte string has one spelling only.
bool DecodeBase64Exact(std::string_view text, std::span<std::uint8_t> out) {
    if (text.size() != (out.size() * 8 + 5) / 6) return false;
    std::uint32_t bits = 0;
    int count = 0;
    std::size_t written = 0;
    for (char c : text) {
        const int digit = Base64Digit(c);
        if (digit < 0) return false;
        bits = (bits << 6) | static_cast<std::uint32_t>(digit);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out[written++] = static_cast<std::uint8_t>(bits >> count);
        }
    }
    return (bits & ((1u << count) - 1)) == 0;
}

// A decimal number without sign or leading zeros, at most ten digits.
std::optional<std::uint32_t> ParseNumber(std::string_view text) {
    if (text.empty() || text.size() > 10 || (text.size() > 1 && text.front() == '0')) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (value > UINT32_MAX) return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

// Takes "<name>=<number>" followed by separator (or the end when separator is 0) off
// the front of text.
std::optional<std::uint32_t> TakeParameter(std::string_view& text, std::string_view name,
                                           char separator) {
    if (!text.starts_with(name) || text.size() == name.size() || text[name.size()] != '=') {
        return std::nullopt;
    }
    text.remove_prefix(name.size() + 1);
    const std::size_t end = separator == 0 ? text.size() : text.find(separator);
    if (end == std::string_view::npos) return std::nullopt;
    const std::optional<std::uint32_t> value = ParseNumber(text.substr(0, end));
    text.remove_prefix(separator == 0 ? end : end + 1);
    return value;
}

// What scrypt allocates for the cost (as OpenSSL reckons it), and its work in units of
// one block mix, for costs whose product cannot overflow.
std::uint64_t Memory(std::uint64_t n, std::uint64_t r, std::uint64_t p) {
    return 128 * r * (n + 2) + 128 * r * p;
}

constexpr std::uint64_t Work(const ScryptCost& c) { return (std::uint64_t{1} << c.ln) * c.r * c.p; }

bool Derive(std::string_view password, const PasswordDigest& digest,
            std::span<std::uint8_t, kDigestHashSize> out) {
    return crypto::Scrypt(password, digest.salt, std::uint64_t{1} << digest.cost.ln, digest.cost.r,
                          digest.cost.p, out);
}

}  // namespace

Text InitialPassword() {
    // The build has checked that the setting is hex.
    static constexpr auto kBytes = DecodeHex(LANXIU_INITIAL_PASSWORD_HEX);
    return Text(kBytes.begin(), kBytes.end());
}

bool LooksLikeDigest(std::string_view value) {
    return value.starts_with(kDigestMarker) ||
           (!value.empty() && kDigestMarker.starts_with(value));
}

bool IsPlainPassword(std::string_view value) {
    if (LooksLikeDigest(value)) return false;
    return value.find_first_not_of(" \t") != std::string_view::npos &&
           value.find('\0') == std::string_view::npos;
}

bool WithinReadCap(const ScryptCost& cost) {
    if (cost.ln < 1 || cost.ln > 63 || cost.r < 1 || cost.p < 1) return false;
    const std::uint64_t workCap = 4 * Work(kStoreCost);
    const std::uint64_t n = std::uint64_t{1} << cost.ln;
    // Step by step, so that no product overflows before it is compared.
    if (n > workCap || cost.r > workCap / n) return false;
    const std::uint64_t nr = n * cost.r;
    if (cost.p > workCap / nr) return false;
    const std::uint64_t memoryCap =
        4 * Memory(std::uint64_t{1} << kStoreCost.ln, kStoreCost.r, kStoreCost.p);
    return Memory(n, cost.r, cost.p) <= memoryCap;
}

std::string EncodeDigestForm(const PasswordDigest& digest) {
    std::string out(kDigestMarker);
    out += "ln=" + std::to_string(digest.cost.ln) + ",r=" + std::to_string(digest.cost.r) +
           ",p=" + std::to_string(digest.cost.p) + "$";
    out += Base64(digest.salt);
    out += "$";
    out += Base64(digest.hash);
    return out;
}

std::optional<PasswordDigest> DecodeDigestForm(std::string_view value) {
    if (!value.starts_with(kDigestMarker)) return std::nullopt;
    value.remove_prefix(kDigestMarker.size());
    const std::size_t paramsEnd = value.find('$');
    if (paramsEnd == std::string_view::npos) return std::nullopt;
    std::string_view params = value.substr(0, paramsEnd);
    PasswordDigest digest;
    const auto ln = TakeParameter(params, "ln", ',');
    const auto r = ln ? TakeParameter(params, "r", ',') : std::nullopt;
    const auto p = r ? TakeParameter(params, "p", 0) : std::nullopt;
    if (!p || !params.empty()) return std::nullopt;
    digest.cost = {*ln, *r, *p};
    if (!WithinReadCap(digest.cost)) return std::nullopt;

    value.remove_prefix(paramsEnd + 1);
    const std::size_t saltEnd = value.find('$');
    if (saltEnd == std::string_view::npos) return std::nullopt;
    if (!DecodeBase64Exact(value.substr(0, saltEnd), digest.salt) ||
        !DecodeBase64Exact(value.substr(saltEnd + 1), digest.hash)) {
        return std::nullopt;
    }
    return digest;
}

Text ReadProgramPassword(const fs::path& programDirectory) {
    const IniValue stored =
        ReadIniValue(SettingsFilePath(programDirectory), kPasswordSection, kPasswordKey);
    if (stored.read != IniRead::Found) return Text();
    return stored.value.text();
}

bool SettingsFilePresent(const fs::path& programDirectory) {
    return AnythingAt(SettingsFilePath(programDirectory));
}

bool VerifyProgramPassword(const fs::path& programDirectory, const Text& typed,
                           AbsentSettings absent) {
    const std::string_view typedBytes = TextBytes(typed);
    // The value and the key that keeps plain values out, from one read of the file.
    IniLookup lookups[] = {{kPasswordKey}, {kDigestOnlyKey}};
    const Secret& stored = lookups[0].value;
    switch (ReadIniValues(SettingsFilePath(programDirectory), kPasswordSection, lookups)) {
        case IniRead::NoFile:
            return absent == AbsentSettings::EmptyPassword && typedBytes.empty();
        case IniRead::NoEntry:
        case IniRead::Unreadable:
            return false;
        case IniRead::Found:
            break;
    }

    if (LooksLikeDigest(stored.view())) {
        std::optional<PasswordDigest> digest = DecodeDigestForm(stored.view());
        if (!digest) return false;
        Secret derived(kDigestHashSize);
        const bool matches =
            Derive(typedBytes, *digest,
                   std::span<std::uint8_t, kDigestHashSize>(derived.data(), kDigestHashSize)) &&
            CRYPTO_memcmp(derived.data(), digest->hash.data(), kDigestHashSize) == 0;
        WipeMemory(&*digest, sizeof *digest);
        return matches;
    }

    // A plain value: only where no digest was ever stored, and never an empty one.
    if (!IsPlainPassword(stored.view()) || lookups[1].found) return false;
    if (typedBytes.size() != stored.size() ||
        CRYPTO_memcmp(typedBytes.data(), stored.data(), stored.size()) != 0) {
        return false;
    }
    // The installation's password stops lying in the clear once it has been used. A
    // failed rewrite leaves the plain value, which still holds, so the check stands.
    static_cast<void>(StoreProgramPassword(programDirectory, typed));
    return true;
}

bool StoreProgramPassword(const fs::path& programDirectory, const Text& newPassword) {
    PasswordDigest digest;
    digest.cost = kStoreCost;
    if (RAND_bytes(digest.salt.data(), static_cast<int>(digest.salt.size())) != 1) return false;
    if (!Derive(TextBytes(newPassword), digest, digest.hash)) return false;
    std::string value = EncodeDigestForm(digest);
    WipeMemory(&digest, sizeof digest);
    const IniEntry entries[] = {{kPasswordKey, value}, {kDigestOnlyKey, kDigestOnlyValue}};
    const bool written = WriteIniValues(SettingsFilePath(programDirectory), kPasswordSection, entries);
    WipeMemory(value.data(), value.size());
    return written;
}

}  // namespace lanxiu
