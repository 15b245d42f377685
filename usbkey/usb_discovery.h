#pragma once
// Finding the plugged-in USB mass-storage devices and their serial texts through the
// device-setup interface. Used in this order: open, find next until it gives false,
// close. Plain C++, so that the Windows build and the sysfs probe share it.
#include <cstdint>

#include "platform/device_setup.h"
#include "runtime/types.h"

namespace lanxiu {

// The present devices that expose the USB device interface class interfaceGuid (the
// program-wide buffer); kNoDeviceList when no list can be made, also when the buffer is
// missing.
DeviceList OpenUsbDeviceList(DeviceSetup& setup, const ByteBuffer* interfaceGuid);

// Looks at the devices from index on and stops after the first USB mass-storage
// device: true with its record in device, false when the list holds no further one.
// index moves past every device looked at, so repeated calls visit each mass-storage
// device once, in list order.
[[nodiscard]] bool FindNextUsbStorageDevice(DeviceSetup& setup, DeviceList list,
                                            std::int32_t& index, DeviceRecord& device);

// Whether the device's service is a USB mass-storage driver: "USBSTOR", or "UASPStor"
// for a stick on a USB 3 port, in any case.
[[nodiscard]] bool IsUsbStorageDevice(DeviceSetup& setup, DeviceList list,
                                      const DeviceRecord& device);

// Replaces serial by the part of the device's instance identifier after its last
// backslash (the whole identifier when it has none). Returns whether the identifier was
// read (it fails for one of 128 bytes or more); when it was not, serial is empty.
[[nodiscard]] bool ReadDeviceSerial(DeviceSetup& setup, DeviceList list, const DeviceRecord& device,
                                    Text& serial);

// Releases a list that OpenUsbDeviceList made; never call it for kNoDeviceList.
void CloseUsbDeviceList(DeviceSetup& setup, DeviceList list);

// Whether a serial text can key a password: not empty, and not one that Windows made up
// for a device that reports no serial ("5&2b3c4d5&0&1", an '&' as its second
// character). Such a text would be the same for every such stick, or change with the
// USB port that the stick is plugged into.
[[nodiscard]] bool IsUsableSerial(const Text& serial);

// One walk over the USB mass-storage devices, as the USB key option makes it.
struct UsbStickSearch {
    bool listMade = false;
    int usableSticks = 0;  // sticks whose serial was read and is usable
    Text serial;           // the serial of the last of them, in list order
};
UsbStickSearch FindUsbKeyStick(DeviceSetup& setup, const ByteBuffer* interfaceGuid);

}  // namespace lanxiu
