#include "app/program_state.h"

namespace lanxiu {
namespace {

// {A5DCBF10-6530-11D2-901F-00C04FB951ED}: the first three fields little-endian.
constexpr std::uint8_t kUsbDeviceInterfaceGuid[16] = {
    0x10, 0xBF, 0xDC, 0xA5, 0x30, 0x65, 0xD2, 0x11, 0x90, 0x1F, 0x00, 0xC0, 0x4F, 0xB9, 0x51, 0xED};

// A plain pointer with no destructor of its own: the exit hook runs after static
// objects may already have been destroyed, so the slot must outlive them all.
ByteBuffer* slot = nullptr;

}  // namespace

const ByteBuffer* UsbDeviceInterfaceGuid() { return slot; }

void FillUsbDeviceInterfaceGuid() {
    auto* fresh =
        new ByteBuffer(std::begin(kUsbDeviceInterfaceGuid), std::end(kUsbDeviceInterfaceGuid));
    delete slot;
    slot = fresh;
}

bool ReleaseProgramStateNow() {
    if (!slot) return false;
    delete slot;
    slot = nullptr;
    return true;
}

void ReleaseProgramState() { ReleaseProgramStateNow(); }

}  // namespace lanxiu
