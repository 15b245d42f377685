#include "filecrypt/container_format.h"

#include "build_settings.h"
#include "filecrypt/container.h"
#include "runtime/data_protection.h"
#include "runtime/hex.h"

namespace lanxiu {
namespace {

// The build passes each inner key as hex (runtime/hex.h).
constexpr auto kInnerKey1 = DecodeHex(LANXIU_INNER_KEY1_HEX);
constexpr auto kInnerKey2 = DecodeHex(LANXIU_INNER_KEY2_HEX);

// The stored checks are DataDigests: 32 characters.
constexpr std::size_t kCheckSize = 32;

Text PasswordCheck(const Text& password) {
    const std::string_view bytes = TextBytes(password);
    return DataDigest(std::span<const std::uint8_t>(
        reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

}  // namespace

const std::string_view InnerKey1(kInnerKey1.data(), kInnerKey1.size());
const std::string_view InnerKey2(kInnerKey2.data(), kInnerKey2.size());

std::array<std::string_view, 3> PayloadKeys(const Text& password) {
    return {InnerKey1, InnerKey2, password};
}

bool WriteLeadingRecords(FileNumber file, const Text& password, std::uint64_t payloadLength) {
    Text passwordCheck = PasswordCheck(password);
    // The payload check comes before the payload but depends on all of it: its place is
    // kept while the payload goes to disk.
    const bool written = WriteInt32(file, ContainerMagic) && WriteText(file, passwordCheck) &&
                         ReserveBytes(file, kCheckSize) &&
                         WriteByteBufferLength(file, payloadLength);
    WipeMemory(passwordCheck);
    return written;
}

bool FillPayloadCheck(FileNumber file, const Text& payloadCheck) {
    return FillReservedBytes(
        file, std::span<const std::uint8_t>(
                  reinterpret_cast<const std::uint8_t*>(payloadCheck.data()), payloadCheck.size()));
}

LeadingRecords ReadLeadingRecords(FileNumber file, const Text& password) {
    const CipherFileStatus opened = GetCipherFileStatus(file);
    if (opened == CipherFileStatus::WrongPassword) return {FileOutcome::WrongPassword, {}};
    if (opened == CipherFileStatus::Damaged) return {FileOutcome::Tampered, {}};
    // Past the header, a record that does not authenticate is damage, whichever test
    // notices it first.
    const auto failed = [&](FileOutcome otherwise) {
        const bool damaged = GetCipherFileStatus(file) == CipherFileStatus::Damaged;
        return LeadingRecords{damaged ? FileOutcome::Tampered : otherwise, {}};
    };
    if (ReadInt32(file) != ContainerMagic) return failed(FileOutcome::NotContainer);
    Text storedCheck = ReadText(file, kCheckSize);
    Text passwordCheck = PasswordCheck(password);
    const bool passwordMatches = DigestsEqual(storedCheck, passwordCheck);
    WipeMemory(storedCheck);
    WipeMemory(passwordCheck);
    if (!passwordMatches) return failed(FileOutcome::WrongPassword);
    Text payloadCheck = ReadText(file, kCheckSize);
    const std::uint64_t payloadLength = ReadByteBufferLength(file);
    return {FileOutcome::Done, std::move(payloadCheck), payloadLength};
}

}  // namespace lanxiu
