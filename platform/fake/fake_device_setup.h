#pragma once
// A scripted device setup for tests: it plays the devices that a test lists, with the
// failures that Windows can give, and records what it was asked.
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/device_setup.h"

namespace lanxiu {

class FakeDeviceSetup final : public DeviceSetup {
public:
    struct Device {
        std::string instanceId;
        std::optional<std::string> service;  // nullopt: the device has no service property
        bool instanceIdFails = false;        // the identifier read fails without writing
    };

    // The devices of every list, in list order.
    std::vector<Device> devices;
    bool openFails = false;
    // Enumeration fails at this index although devices remain.
    std::optional<std::uint32_t> enumFailsAt;

    // What the fake was asked.
    struct OpenCall {
        ByteBuffer interfaceGuid;
        std::uint32_t flags;
    };
    std::vector<OpenCall> opens;
    std::vector<DeviceList> made, destroyed;
    std::vector<DeviceRecord> enumRecords;       // each record as it came in
    std::vector<std::uint32_t> instanceIdReads;  // device indexes, in order

    // Lists made and not yet destroyed.
    int openLists() const {
        int live = 0;
        for (DeviceList list : made) live += Live(list) ? 1 : 0;
        return live;
    }

    DeviceList GetClassDevices(const ByteBuffer& interfaceGuid, std::uint32_t flags) override {
        opens.push_back({interfaceGuid, flags});
        if (openFails) return kNoDeviceList;
        made.push_back(kFirstList + made.size());
        return made.back();
    }

    bool EnumDeviceInfo(DeviceList list, std::uint32_t index, DeviceRecord& device) override {
        enumRecords.push_back(device);
        if (!Live(list) || device.cbSize != sizeof(DeviceRecord) || index >= devices.size() ||
            (enumFailsAt && index >= *enumFailsAt))
            return false;
        device.devInst = index + 1;
        device.reserved = list;
        return true;
    }

    bool GetDeviceRegistryProperty(DeviceList list, const DeviceRecord& device,
                                   std::uint32_t property, std::span<std::uint8_t> buffer,
                                   std::uint32_t* requiredSize) override {
        const Device* d = Find(list, device);
        if (!d || property != kServiceProperty || !d->service) return false;
        return Copy(*d->service,
                    std::span<char>(reinterpret_cast<char*>(buffer.data()), buffer.size()),
                    requiredSize);
    }

    bool GetDeviceInstanceId(DeviceList list, const DeviceRecord& device, std::span<char> buffer,
                             std::uint32_t* requiredSize) override {
        const Device* d = Find(list, device);
        if (!d) return false;
        instanceIdReads.push_back(device.devInst - 1);
        if (d->instanceIdFails) return false;
        return Copy(d->instanceId, buffer, requiredSize);
    }

    bool DestroyDeviceInfoList(DeviceList list) override {
        const bool live = Live(list);
        destroyed.push_back(list);
        return live;
    }

private:
    static constexpr DeviceList kFirstList = 0x4000;

    bool Live(DeviceList list) const {
        return std::find(made.begin(), made.end(), list) != made.end() &&
               std::find(destroyed.begin(), destroyed.end(), list) == destroyed.end();
    }

    const Device* Find(DeviceList list, const DeviceRecord& device) const {
        if (!Live(list) || device.cbSize != sizeof(DeviceRecord) || device.reserved != list ||
            device.devInst == 0 || device.devInst > devices.size())
            return nullptr;
        return &devices[device.devInst - 1];
    }

    // Windows' rule: the size is always told; the bytes come only when they fit.
    static bool Copy(const std::string& value, std::span<char> buffer,
                     std::uint32_t* requiredSize) {
        const std::size_t needed = value.size() + 1;
        if (requiredSize) *requiredSize = static_cast<std::uint32_t>(needed);
        if (buffer.size() < needed) return false;
        std::memcpy(buffer.data(), value.c_str(), needed);
        return true;
    }
};

}  // namespace lanxiu
