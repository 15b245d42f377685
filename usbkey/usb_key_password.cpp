#include "usbkey/usb_key_password.h"

#include "build_settings.h"
#include "runtime/data_protection.h"

namespace lanxiu {
namespace {

// The full-width comma "，" in GBK; the build gives the letter and the digit after it.
constexpr char kUsbKeySuffix[] = "\xA3\xAC" LANXIU_USB_KEY_SUFFIX_TAIL;
constexpr char kUsbKeyPrefix[] = LANXIU_USB_KEY_PREFIX;
static_assert(sizeof kUsbKeyPrefix == 2 && sizeof kUsbKeySuffix == 5,
              "UsbKeyPrefix is one letter; UsbKeySuffix is a full-width comma, a letter, a digit");

}  // namespace

std::string_view UsbKeyPrefix() { return {kUsbKeyPrefix, sizeof kUsbKeyPrefix - 1}; }
std::string_view UsbKeySuffix() { return {kUsbKeySuffix, sizeof kUsbKeySuffix - 1}; }

Secret DeriveUsbKeyPassword(const Text& serial) {
    static constexpr char kHexDigits[] = "0123456789abcdef";
    ByteBuffer enciphered = CipherData(ToByteBuffer(serial), serial);
    Secret password;
    password.Reserve(UsbKeyPrefix().size() + 2 * enciphered.size() + UsbKeySuffix().size());
    password.Append(UsbKeyPrefix());
    for (std::uint8_t byte : enciphered) {
        password.PushBack(kHexDigits[byte >> 4]);
        password.PushBack(kHexDigits[byte & 0x0F]);
    }
    password.Append(UsbKeySuffix());
    WipeMemory(enciphered.data(), enciphered.size());
    return password;
}

}  // namespace lanxiu
