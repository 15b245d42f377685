#pragma once
// The one piece of program-wide state: the USB device-interface class GUID buffer.
#include "runtime/types.h"

namespace lanxiu {

// The buffer slot; empty until the main window has been initialised.
const ByteBuffer* UsbDeviceInterfaceGuid();

// Fills the slot with a fresh copy of GUID_DEVINTERFACE_USB_DEVICE in the Windows
// memory layout, releasing whatever it held.
void FillUsbDeviceInterfaceGuid();

// The exit hook: releases the buffer, if any, and leaves the slot empty. Returns
// whether there was a buffer to release.
bool ReleaseProgramStateNow();
void ReleaseProgramState();

}  // namespace lanxiu
