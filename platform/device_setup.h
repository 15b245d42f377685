#pragma once
// The five device-setup calls that USB discovery makes, shaped after the Windows
// device-setup functions (SetupDiGetClassDevsA and its companions) so that the logic
// above behaves the same over the real SetupAPI, over sysfs on Linux and over the fake
// that tests script. Plain C++: a Windows cross-compiler builds it without Qt.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <type_traits>

#include "runtime/types.h"

namespace lanxiu {

// A device list handle; kNoDeviceList (all bits set, INVALID_HANDLE_VALUE) says that no
// list was made.
using DeviceList = std::uintptr_t;
inline constexpr DeviceList kNoDeviceList = ~DeviceList{0};

// Which devices a list holds: present devices that expose the interface class.
inline constexpr std::uint32_t kPresentDevicesWithInterface =
    0x12;  // DIGCF_PRESENT | DIGCF_DEVICEINTERFACE

// The device property that names the device's service (its driver).
inline constexpr std::uint32_t kServiceProperty = 4;  // SPDRP_SERVICE

// One device of a list, laid out as the system's device record (SP_DEVINFO_DATA) so that
// the Windows backend hands it over unchanged. The caller zero-fills it and sets cbSize
// to its size before the first call; a backend refuses a record of another size, as
// Windows does. The logic treats the rest as opaque.
// Make one with DeviceRecord{}, which zero-fills it.
struct DeviceRecord {
    std::uint32_t cbSize;
    std::uint8_t classGuid[16];
    std::uint32_t devInst;
    std::uintptr_t reserved;
};
static_assert(std::is_trivial_v<DeviceRecord>, "the record travels as plain bytes");
static_assert(sizeof(DeviceRecord) == (sizeof(void*) == 8 ? 32 : 28),
              "DeviceRecord must have the size of the system's device record");

class DeviceSetup {
public:
    virtual ~DeviceSetup() = default;

    // The present devices that expose the interface class interfaceGuid (16 bytes in the
    // Windows GUID layout), selected by flags; kNoDeviceList when no list can be made.
    virtual DeviceList GetClassDevices(const ByteBuffer& interfaceGuid, std::uint32_t flags) = 0;

    // Fills device for the 0-based index-th device of the list. False past the last
    // device, for an unknown list, or for a record whose cbSize is wrong.
    [[nodiscard]] virtual bool EnumDeviceInfo(DeviceList list, std::uint32_t index,
                                              DeviceRecord& device) = 0;

    // Copies a property of the device as a zero-terminated string into buffer and stores
    // the byte size that it needs, terminator included, in *requiredSize. With a buffer
    // too small (an empty one in particular) it copies nothing, still stores the size and
    // gives false. A property that the device lacks gives false and leaves *requiredSize
    // alone.
    [[nodiscard]] virtual bool GetDeviceRegistryProperty(DeviceList list,
                                                         const DeviceRecord& device,
                                                         std::uint32_t property,
                                                         std::span<std::uint8_t> buffer,
                                                         std::uint32_t* requiredSize) = 0;

    // Copies the device's instance identifier, zero-terminated, into buffer. Needing more
    // room than buffer has, it copies nothing, stores the size it needs and gives false.
    [[nodiscard]] virtual bool GetDeviceInstanceId(DeviceList list, const DeviceRecord& device,
                                                   std::span<char> buffer,
                                                   std::uint32_t* requiredSize) = 0;

    // Releases the list.
    [[nodiscard]] virtual bool DestroyDeviceInfoList(DeviceList list) = 0;
};

// The backend of the system that the program runs on: SetupAPI on Windows, sysfs under
// "/sys" on Linux.
std::unique_ptr<DeviceSetup> MakeSystemDeviceSetup();

}  // namespace lanxiu
