#include "usbkey/usb_discovery.h"

#include <string_view>

namespace lanxiu {
namespace {

// Windows gives an instance identifier in a buffer of this many bytes or not at all.
constexpr std::uint32_t kInstanceIdBytes = 128;

// Service names are short; a size beyond this is no service name.
constexpr std::uint32_t kMaxServiceBytes = 1024;

// Byte-wise ASCII upper case: the bytes of a double-byte character stay as they are.
Text AsciiUpper(std::string_view text) {
    Text upper(text);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return upper;
}

}  // namespace

DeviceList OpenUsbDeviceList(DeviceSetup& setup, const ByteBuffer* interfaceGuid) {
    if (interfaceGuid == nullptr || interfaceGuid->size() != 16) return kNoDeviceList;
    return setup.GetClassDevices(*interfaceGuid, kPresentDevicesWithInterface);
}

bool FindNextUsbStorageDevice(DeviceSetup& setup, DeviceList list, std::int32_t& index,
                              DeviceRecord& device) {
    DeviceRecord record{};
    record.cbSize = sizeof(DeviceRecord);
    bool found = false;
    if (list != kNoDeviceList) {
        while (index >= 0 &&
               setup.EnumDeviceInfo(list, static_cast<std::uint32_t>(index), record)) {
            ++index;
            if (IsUsbStorageDevice(setup, list, record)) {
                found = true;
                break;
            }
        }
    }
    device = record;
    return found;
}

bool IsUsbStorageDevice(DeviceSetup& setup, DeviceList list, const DeviceRecord& device) {
    // First the size, then the name: a device without a service leaves the size at 0.
    std::uint32_t required = 0;
    (void)setup.GetDeviceRegistryProperty(list, device, kServiceProperty, {}, &required);
    if (required > kMaxServiceBytes) return false;
    ByteBuffer buffer(required, ' ');
    (void)setup.GetDeviceRegistryProperty(list, device, kServiceProperty, buffer, &required);
    const Text service = AsciiUpper(TextBytes(ToText(buffer)));
    return service == "USBSTOR" || service == "UASPSTOR";
}

bool ReadDeviceSerial(DeviceSetup& setup, DeviceList list, const DeviceRecord& device,
                      Text& serial) {
    Text buffer(kInstanceIdBytes, ' ');
    std::uint32_t required = 0;
    // A failed read may leave anything in the buffer: none of it is a serial.
    if (!setup.GetDeviceInstanceId(list, device, buffer, &required)) {
        serial.clear();
        return false;
    }
    const std::string_view identifier = TextBytes(buffer);
    const auto backslash = identifier.rfind('\\');
    serial =
        Text(backslash == std::string_view::npos ? identifier : identifier.substr(backslash + 1));
    return true;
}

void CloseUsbDeviceList(DeviceSetup& setup, DeviceList list) {
    (void)setup.DestroyDeviceInfoList(list);
}

bool IsUsableSerial(const Text& serial) {
    const std::string_view bytes = TextBytes(serial);
    return !bytes.empty() && !(bytes.size() >= 2 && bytes[1] == '&');
}

UsbStickSearch FindUsbKeyStick(DeviceSetup& setup, const ByteBuffer* interfaceGuid) {
    UsbStickSearch search;
    const DeviceList list = OpenUsbDeviceList(setup, interfaceGuid);
    if (list == kNoDeviceList) return search;
    search.listMade = true;
    DeviceRecord device{};
    std::int32_t index = 0;
    Text serial;
    while (FindNextUsbStorageDevice(setup, list, index, device)) {
        if (!ReadDeviceSerial(setup, list, device, serial) || !IsUsableSerial(serial)) continue;
        ++search.usableSticks;
        search.serial = serial;
    }
    CloseUsbDeviceList(setup, list);
    return search;
}

}  // namespace lanxiu
