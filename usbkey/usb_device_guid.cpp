#include "usbkey/usb_device_guid.h"

#include <iterator>

namespace lanxiu {
namespace {

constexpr std::uint8_t kUsbDeviceInterfaceGuid[16] = {
    0x10, 0xBF, 0xDC, 0xA5, 0x30, 0x65, 0xD2, 0x11, 0x90, 0x1F, 0x00, 0xC0, 0x4F, 0xB9, 0x51, 0xED};

}  // namespace

void FillUsbDeviceInterfaceGuid(ByteBuffer*& slot) {
    auto* fresh =
        new ByteBuffer(std::begin(kUsbDeviceInterfaceGuid), std::end(kUsbDeviceInterfaceGuid));
    delete slot;
    slot = fresh;
}

}  // namespace lanxiu
