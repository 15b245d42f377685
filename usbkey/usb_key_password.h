#pragma once
// The password that a USB stick's serial text stands for.
#include <string_view>

#include "runtime/secret.h"
#include "runtime/types.h"

namespace lanxiu {

// The build's key texts, GBK bytes: UsbKeyPrefix is one ASCII letter, UsbKeySuffix a
// full-width comma, an ASCII letter and a digit. Every USB key password holds them, so
// containers written with one pair open only with the same pair.
std::string_view UsbKeyPrefix();
std::string_view UsbKeySuffix();

// UsbKeyPrefix, CipherData of the serial's bytes under the serial itself written whole
// as lower-case hexadecimal, and UsbKeySuffix. Nothing is cut: the password is always
// 2 * (serial bytes + 16) + 5 bytes long. The crypto self-test must have passed
// (CryptoSelfTestPasses).
Secret DeriveUsbKeyPassword(const Text& serial);

}  // namespace lanxiu
