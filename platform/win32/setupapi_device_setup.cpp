// The device-setup calls of USB discovery over Windows' own SetupAPI, in its ANSI forms.
// Built only for Windows; link with setupapi.
#define NOMINMAX
#include <windows.h>
// setupapi.h needs the types of windows.h before it.
#include <setupapi.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#include "platform/device_setup.h"

namespace lanxiu {
namespace {

// Our record travels to Windows byte for byte, so it must be the system's record of
// this build (28 bytes in a 32-bit program, 32 in a 64-bit one).
static_assert(sizeof(DeviceRecord) == sizeof(SP_DEVINFO_DATA));
static_assert(offsetof(DeviceRecord, cbSize) == offsetof(SP_DEVINFO_DATA, cbSize));
static_assert(offsetof(DeviceRecord, classGuid) == offsetof(SP_DEVINFO_DATA, ClassGuid));
static_assert(offsetof(DeviceRecord, devInst) == offsetof(SP_DEVINFO_DATA, DevInst));
static_assert(offsetof(DeviceRecord, reserved) == offsetof(SP_DEVINFO_DATA, Reserved));
static_assert(sizeof(GUID) == 16);
static_assert(kPresentDevicesWithInterface == (DIGCF_PRESENT | DIGCF_DEVICEINTERFACE));
static_assert(kServiceProperty == SPDRP_SERVICE);

// A list handle is the HDEVINFO itself; INVALID_HANDLE_VALUE has all bits set, as
// kNoDeviceList does.
HDEVINFO Handle(DeviceList list) { return reinterpret_cast<HDEVINFO>(list); }

SP_DEVINFO_DATA ToSystem(const DeviceRecord& device) {
    SP_DEVINFO_DATA data;
    std::memcpy(&data, &device, sizeof data);
    return data;
}

class SetupApiDeviceSetup final : public DeviceSetup {
public:
    DeviceList GetClassDevices(const ByteBuffer& interfaceGuid, std::uint32_t flags) override {
        if (interfaceGuid.size() != sizeof(GUID)) return kNoDeviceList;
        GUID guid;
        std::memcpy(&guid, interfaceGuid.data(), sizeof guid);
        return reinterpret_cast<DeviceList>(SetupDiGetClassDevsA(&guid, nullptr, nullptr, flags));
    }

    bool EnumDeviceInfo(DeviceList list, std::uint32_t index, DeviceRecord& device) override {
        SP_DEVINFO_DATA data = ToSystem(device);
        if (!SetupDiEnumDeviceInfo(Handle(list), index, &data)) return false;
        std::memcpy(&device, &data, sizeof device);
        return true;
    }

    // Windows (Wine at least) may leave the start of a text in a buffer that was too
    // small. The interface promises that nothing is copied then, so each call writes into
    // a buffer of ours, and the caller's receives it only when the call succeeded.

    bool GetDeviceRegistryProperty(DeviceList list, const DeviceRecord& device,
                                   std::uint32_t property, std::span<std::uint8_t> buffer,
                                   std::uint32_t* requiredSize) override {
        SP_DEVINFO_DATA data = ToSystem(device);
        std::vector<BYTE> local(buffer.size());
        DWORD required = requiredSize ? *requiredSize : 0;
        const BOOL ok = SetupDiGetDeviceRegistryPropertyA(
            Handle(list), &data, property, nullptr, local.empty() ? nullptr : local.data(),
            static_cast<DWORD>(local.size()), requiredSize ? &required : nullptr);
        if (requiredSize) *requiredSize = required;
        if (!ok) return false;
        std::memcpy(buffer.data(), local.data(), std::min<std::size_t>(required, local.size()));
        return true;
    }

    bool GetDeviceInstanceId(DeviceList list, const DeviceRecord& device, std::span<char> buffer,
                             std::uint32_t* requiredSize) override {
        SP_DEVINFO_DATA data = ToSystem(device);
        std::vector<char> local(buffer.size());
        DWORD required = requiredSize ? *requiredSize : 0;
        const BOOL ok = SetupDiGetDeviceInstanceIdA(
            Handle(list), &data, local.empty() ? nullptr : local.data(),
            static_cast<DWORD>(local.size()), requiredSize ? &required : nullptr);
        if (requiredSize) *requiredSize = required;
        if (!ok) return false;
        const std::size_t length = ::strnlen(local.data(), local.size());
        std::memcpy(buffer.data(), local.data(), std::min(length + 1, local.size()));
        return true;
    }

    bool DestroyDeviceInfoList(DeviceList list) override {
        return SetupDiDestroyDeviceInfoList(Handle(list)) != FALSE;
    }
};

}  // namespace

std::unique_ptr<DeviceSetup> MakeSystemDeviceSetup() {
    return std::make_unique<SetupApiDeviceSetup>();
}

}  // namespace lanxiu
