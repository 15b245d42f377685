#pragma once
// The one piece of program-wide state: the USB device-interface class GUID buffer. The
// commands reach the slot through Program; the exit hook releases it.
#include "runtime/types.h"

namespace lanxiu {

// The buffer slot; empty until the main window has been initialised.
ByteBuffer*& UsbDeviceInterfaceGuidSlot();
const ByteBuffer* UsbDeviceInterfaceGuid();

// The exit hook: releases the buffer, if any, and leaves the slot empty. Returns
// whether there was a buffer to release.
bool ReleaseProgramStateNow();
void ReleaseProgramState();

}  // namespace lanxiu
