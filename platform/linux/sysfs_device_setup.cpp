#include "platform/linux/sysfs_device_setup.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string_view>
#include <system_error>

namespace lanxiu {
namespace fs = std::filesystem;
namespace {

// A USB device's place: its bus and the ports from the root hub down ("2-1.4" is port 4
// of the hub on port 1 of bus 2).
struct Place {
    int bus = 0;
    std::vector<int> ports;
    friend auto operator<=>(const Place&, const Place&) = default;
};

std::optional<int> Number(std::string_view digits) {
    int value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size() || digits.empty())
        return std::nullopt;
    return value;
}

// The place named by a device directory such as "1-1.2". Root hubs ("usb1") and
// interfaces ("1-1:1.0") name no place.
std::optional<Place> PlaceOf(std::string_view name) {
    const auto dash = name.find('-');
    if (dash == std::string_view::npos) return std::nullopt;
    Place place;
    const auto bus = Number(name.substr(0, dash));
    if (!bus) return std::nullopt;
    place.bus = *bus;
    std::string_view rest = name.substr(dash + 1);
    while (true) {
        const auto dot = rest.find('.');
        const auto port = Number(rest.substr(0, dot));
        if (!port) return std::nullopt;
        place.ports.push_back(*port);
        if (dot == std::string_view::npos) break;
        rest = rest.substr(dot + 1);
    }
    return place;
}

// An attribute as the kernel gives it, without the line end that it appends.
std::optional<std::string> Attribute(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::string value{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) return std::nullopt;
    if (!value.empty() && value.back() == '\n') value.pop_back();
    return value;
}

// A four-digit hexadecimal id attribute, in upper case as Windows writes it.
std::optional<std::string> HexId(const fs::path& file) {
    auto value = Attribute(file);
    if (!value || value->size() != 4) return std::nullopt;
    for (char& c : *value) {
        if (c >= 'a' && c <= 'f')
            c = static_cast<char>(c - 'a' + 'A');
        else if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')))
            return std::nullopt;
    }
    return value;
}

// The interface number pair of "1-1:1.0" (configuration, interface), for ordering.
std::pair<int, int> InterfaceOrder(std::string_view suffix) {
    const auto dot = suffix.find('.');
    return {Number(suffix.substr(0, dot)).value_or(0),
            dot == std::string_view::npos ? 0 : Number(suffix.substr(dot + 1)).value_or(0)};
}

// The service of a device: the mass-storage names that Windows gives when one of its
// interfaces is bound to a storage driver, else the first bound driver's name, else
// nothing.
std::string ServiceOf(const fs::path& deviceDir, const std::string& name) {
    std::vector<std::pair<std::pair<int, int>, std::string>> drivers;
    std::error_code error;
    const std::string prefix = name + ":";
    for (fs::directory_iterator it(deviceDir, error), end; !error && it != end;
         it.increment(error)) {
        const std::string entry = it->path().filename().string();
        if (entry.rfind(prefix, 0) != 0) continue;
        std::error_code linkError;
        const fs::path driver = fs::read_symlink(it->path() / "driver", linkError);
        if (linkError) continue;
        drivers.push_back({InterfaceOrder(std::string_view(entry).substr(prefix.size())),
                           driver.filename().string()});
    }
    std::sort(drivers.begin(), drivers.end());
    for (const auto& [order, driver] : drivers) {
        if (driver == "usb-storage") return "USBSTOR";
        if (driver == "uas") return "UASPStor";
    }
    return drivers.empty() ? std::string() : drivers.front().second;
}

bool CopyString(const std::string& value, std::span<char> buffer, std::uint32_t* requiredSize) {
    const std::size_t needed = value.size() + 1;
    if (requiredSize) *requiredSize = static_cast<std::uint32_t>(needed);
    if (buffer.size() < needed) return false;
    std::memcpy(buffer.data(), value.data(), value.size());
    buffer[value.size()] = '\0';
    return true;
}

// Whether Windows would take serial as the last part of the device's instance
// identifier: printable ASCII from 0x20 to 0x7F without "," and "\\". For any other
// serial Windows makes an identifier up, so the same stick gives the same key (or
// none) on both systems only if Linux does the same.
bool WindowsTakesSerial(std::string_view serial) {
    return std::all_of(serial.begin(), serial.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b >= 0x20 && b <= 0x7F && c != ',' && c != '\\';
    });
}

// A made-up serial in the manner of Windows ("5&2b3c4d5&0&1"): an "&" as its second
// character marks it, and discovery skips such a stick. It stays the same for the port.
std::string MadeUpSerial(std::string_view sysfsName) { return "0&" + std::string(sysfsName); }

}  // namespace

SysfsDeviceSetup::SysfsDeviceSetup(fs::path root) : root_(std::move(root)) {}

DeviceList SysfsDeviceSetup::GetClassDevices(const ByteBuffer& /*interfaceGuid*/,
                                             std::uint32_t /*flags*/) {
    // sysfs knows present devices only, and USB devices are all that this backend serves.
    std::error_code error;
    if (!fs::is_directory(root_, error)) return kNoDeviceList;
    const fs::path devices = root_ / "bus" / "usb" / "devices";
    std::vector<std::pair<Place, Device>> found;
    // Without the USB subsystem there is no such folder, and no USB device.
    if (fs::exists(devices, error)) {
        for (fs::directory_iterator it(devices, error), end; it != end; it.increment(error)) {
            if (error) break;
            const std::string name = it->path().filename().string();
            const auto place = PlaceOf(name);
            if (!place) continue;
            const auto vendor = HexId(it->path() / "idVendor");
            const auto product = HexId(it->path() / "idProduct");
            if (!vendor || !product) continue;  // gone while we looked, or no device
            // A device that reports no serial has no serial file.
            std::string serial = Attribute(it->path() / "serial").value_or("");
            if (!serial.empty() && !WindowsTakesSerial(serial)) serial = MadeUpSerial(name);
            found.push_back({*place,
                             {"USB\\VID_" + *vendor + "&PID_" + *product + "\\" + serial,
                              ServiceOf(it->path(), name)}});
        }
        if (error) return kNoDeviceList;
    }
    // The kernel lists devices in the order that they were registered; bus and port
    // order keeps a list the same from one plug-in to the next.
    std::sort(found.begin(), found.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Device> list;
    for (auto& [place, device] : found) list.push_back(std::move(device));
    const DeviceList handle = nextList_++;
    lists_.emplace(handle, std::move(list));
    return handle;
}

bool SysfsDeviceSetup::EnumDeviceInfo(DeviceList list, std::uint32_t index, DeviceRecord& device) {
    const auto it = lists_.find(list);
    if (it == lists_.end() || device.cbSize != sizeof(DeviceRecord) || index >= it->second.size())
        return false;
    std::memset(device.classGuid, 0, sizeof device.classGuid);
    device.devInst = index + 1;
    device.reserved = list;
    return true;
}

const SysfsDeviceSetup::Device* SysfsDeviceSetup::Find(DeviceList list,
                                                       const DeviceRecord& device) const {
    const auto it = lists_.find(list);
    if (it == lists_.end() || device.cbSize != sizeof(DeviceRecord) || device.reserved != list ||
        device.devInst == 0 || device.devInst > it->second.size())
        return nullptr;
    return &it->second[device.devInst - 1];
}

bool SysfsDeviceSetup::GetDeviceRegistryProperty(DeviceList list, const DeviceRecord& device,
                                                 std::uint32_t property,
                                                 std::span<std::uint8_t> buffer,
                                                 std::uint32_t* requiredSize) {
    const Device* found = Find(list, device);
    if (!found || property != kServiceProperty || found->service.empty()) return false;
    return CopyString(found->service,
                      std::span<char>(reinterpret_cast<char*>(buffer.data()), buffer.size()),
                      requiredSize);
}

bool SysfsDeviceSetup::GetDeviceInstanceId(DeviceList list, const DeviceRecord& device,
                                           std::span<char> buffer, std::uint32_t* requiredSize) {
    const Device* found = Find(list, device);
    return found && CopyString(found->instanceId, buffer, requiredSize);
}

bool SysfsDeviceSetup::DestroyDeviceInfoList(DeviceList list) { return lists_.erase(list) == 1; }

std::unique_ptr<DeviceSetup> MakeSystemDeviceSetup() {
    return std::make_unique<SysfsDeviceSetup>("/sys");
}

}  // namespace lanxiu
