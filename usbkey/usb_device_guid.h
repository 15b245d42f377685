#pragma once
// GUID_DEVINTERFACE_USB_DEVICE, the device-interface class that USB discovery asks the
// device-setup interface for, kept in a program-wide buffer.
#include "runtime/types.h"

namespace lanxiu {

// Fills slot with a fresh copy of {A5DCBF10-6530-11D2-901F-00C04FB951ED} in the Windows
// memory layout (the first three fields little-endian), releasing whatever it held.
void FillUsbDeviceInterfaceGuid(ByteBuffer*& slot);

}  // namespace lanxiu
