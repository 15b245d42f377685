#pragma once
// USB devices as the Linux kernel shows them in sysfs, presented the way Windows
// presents them to USB discovery: each device under bus/usb/devices (root hubs left
// out, as Windows lists no root hub among USB devices) with the instance identifier
// "USB\VID_xxxx&PID_xxxx\<serial>" and the service of its bound driver, "USBSTOR" for
// usb-storage and "UASPStor" for uas. So the USB key works on Linux with a real stick.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/device_setup.h"

namespace lanxiu {

class SysfsDeviceSetup final : public DeviceSetup {
public:
    // root is the directory where sysfs is mounted: "/sys", or a captured tree in tests.
    explicit SysfsDeviceSetup(std::filesystem::path root);

    DeviceList GetClassDevices(const ByteBuffer& interfaceGuid, std::uint32_t flags) override;
    bool EnumDeviceInfo(DeviceList list, std::uint32_t index, DeviceRecord& device) override;
    bool GetDeviceRegistryProperty(DeviceList list, const DeviceRecord& device,
                                   std::uint32_t property, std::span<std::uint8_t> buffer,
                                   std::uint32_t* requiredSize) override;
    bool GetDeviceInstanceId(DeviceList list, const DeviceRecord& device, std::span<char> buffer,
                             std::uint32_t* requiredSize) override;
    bool DestroyDeviceInfoList(DeviceList list) override;

private:
    // A device as read when its list was made: the list is a snapshot, as on Windows.
    struct Device {
        std::string instanceId;
        std::string service;  // empty when no driver is bound to any interface
    };
    const Device* Find(DeviceList list, const DeviceRecord& device) const;

    std::filesystem::path root_;
    std::map<DeviceList, std::vector<Device>> lists_;
    DeviceList nextList_ = 1;
};

}  // namespace lanxiu
