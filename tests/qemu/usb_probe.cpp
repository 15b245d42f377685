// Lists the USB devices of the running system as USB discovery sees them through the
// system's device setup (sysfs, or SetupAPI in a Windows build), one line a device, then
// the sticks that can key a password. Built statically so that it runs inside a guest
// that holds nothing but busybox.
//
//   usb_probe [sysfs root]      (default /sys; on Windows SetupAPI, no argument)
//
// device<TAB><instance identifier><TAB><service, or "-">   every device, in list order
// stick<TAB><serial><TAB>ok|read failed|unusable            every mass-storage device
// key<TAB><serial><TAB><usable sticks>                      what the USB key option uses
#include <cstdio>
#include <memory>
#include <string>

#include "platform/device_setup.h"
#ifndef _WIN32
#include "platform/linux/sysfs_device_setup.h"
#endif
#include "usbkey/usb_device_guid.h"
#include "usbkey/usb_discovery.h"

using namespace lanxiu;

int main(int argc, char** argv) {
#ifdef _WIN32
    (void)argc, (void)argv;
    const std::unique_ptr<DeviceSetup> system = MakeSystemDeviceSetup();
#else
    const std::unique_ptr<DeviceSetup> system =
        argc > 1 ? std::make_unique<SysfsDeviceSetup>(argv[1]) : MakeSystemDeviceSetup();
#endif
    DeviceSetup& setup = *system;
    ByteBuffer* guid = nullptr;
    FillUsbDeviceInterfaceGuid(guid);

    const DeviceList list = OpenUsbDeviceList(setup, guid);
    if (list == kNoDeviceList) {
        std::fprintf(stderr, "usb_probe: no device list\n");
        delete guid;
        return 1;
    }
    DeviceRecord device{};
    device.cbSize = sizeof device;
    for (std::uint32_t index = 0; setup.EnumDeviceInfo(list, index, device); ++index) {
        char id[512] = {};
        std::uint32_t size = 0;
        const bool read = setup.GetDeviceInstanceId(list, device, id, &size);
        char service[256] = {};
        std::uint8_t* serviceBytes = reinterpret_cast<std::uint8_t*>(service);
        const bool named = setup.GetDeviceRegistryProperty(list, device, kServiceProperty,
                                                           {serviceBytes, sizeof service}, &size);
        std::printf("device\t%s\t%s\n", read ? id : "?", named ? service : "-");
    }

    std::int32_t index = 0;
    Text serial;
    while (FindNextUsbStorageDevice(setup, list, index, device)) {
        const bool read = ReadDeviceSerial(setup, list, device, serial);
        std::printf("stick\t%s\t%s\n", serial.c_str(),
                    !read                    ? "read failed"
                    : IsUsableSerial(serial) ? "ok"
                                             : "unusable");
    }
    CloseUsbDeviceList(setup, list);

    const UsbStickSearch search = FindUsbKeyStick(setup, guid);
    std::printf("key\t%s\t%d\n", search.serial.c_str(), search.usableSticks);
    delete guid;
    return 0;
}
