// The SetupAPI backend of USB discovery on the system's own device lists: the USB walk,
// and the records and texts that the backend passes on, compared with what SetupAPI
// gives when asked directly.
#define NOMINMAX
#include <windows.h>
// after windows.h, which it needs
#include <setupapi.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/device_setup.h"
#include "usbkey/usb_device_guid.h"
#include "usbkey/usb_discovery.h"

namespace lanxiu {
namespace {

// The system's backend with a count of the lists made and released.
class CountingSetup final : public DeviceSetup {
public:
    // Keeps only a reference, so the wrapped backend must outlive this object.
    explicit CountingSetup(DeviceSetup& system) : system_(system) {}

    // Handles stand in call order, so comparing the two vectors whole shows a leaked list, a
    // second release or a wrong handle.
    std::vector<DeviceList> made, destroyed;
    std::vector<std::uint32_t> flags;
    // Once a release fails this stays false, whatever later releases return.
    bool everyDestroySucceeded = true;

    // Flags and result are noted even when the call fails, so flags[i] belongs to made[i] and a
    // failed call shows up as kNoDeviceList.
    DeviceList GetClassDevices(const ByteBuffer& guid, std::uint32_t listFlags) override {
        flags.push_back(listFlags);
        const DeviceList list = system_.GetClassDevices(guid, listFlags);
        made.push_back(list);
        return list;
    }
    bool EnumDeviceInfo(DeviceList list, std::uint32_t index, DeviceRecord& device) override {
        return system_.EnumDeviceInfo(list, index, device);
    }
    bool GetDeviceRegistryProperty(DeviceList list, const DeviceRecord& device,
                                   std::uint32_t property, std::span<std::uint8_t> buffer,
                                   std::uint32_t* requiredSize) override {
        return system_.GetDeviceRegistryProperty(list, device, property, buffer, requiredSize);
    }
    bool GetDeviceInstanceId(DeviceList list, const DeviceRecord& device, std::span<char> buffer,
                             std::uint32_t* requiredSize) override {
        return system_.GetDeviceInstanceId(list, device, buffer, requiredSize);
    }
    bool DestroyDeviceInfoList(DeviceList list) override {
        destroyed.push_back(list);
        const bool ok = system_.DestroyDeviceInfoList(list);
        everyDestroySucceeded = everyDestroySucceeded && ok;
        return ok;
    }

private:
    DeviceSetup& system_;
};

// The filled raw pointer goes straight into a unique_ptr, so the buffer is freed when the calling
// test ends.
std::unique_ptr<ByteBuffer> UsbInterfaceGuid() {
    ByteBuffer* slot = nullptr;
    FillUsbDeviceInterfaceGuid(slot);
    return std::unique_ptr<ByteBuffer>(slot);
}

// No USB stick is plugged into the machines that run this (Wine shows no USB storage).
TEST(SetupApiDeviceSetup, TheUsbWalkMakesAListFindsNoStickAndClosesTheListOnce) {
    const std::unique_ptr<DeviceSetup> system = MakeSystemDeviceSetup();
    CountingSetup counting(*system);
    const std::unique_ptr<ByteBuffer> guid = UsbInterfaceGuid();

    const UsbStickSearch search = FindUsbKeyStick(counting, guid.get());

    // A made list with zero sticks means that the walk ran and found nothing; without this check,
    // a failure to get a list would look the same.
    EXPECT_TRUE(search.listMade);
    EXPECT_EQ(search.usableSticks, 0);
    EXPECT_TRUE(search.serial.empty());
    // Stops the test here on a wrong count, because made[0] and flags[0] are read next.
    ASSERT_EQ(counting.made.size(), 1u);
    EXPECT_NE(counting.made[0], kNoDeviceList);
    EXPECT_EQ(counting.flags[0], std::uint32_t{DIGCF_PRESENT | DIGCF_DEVICEINTERFACE});
    EXPECT_EQ(counting.destroyed, counting.made);
    EXPECT_TRUE(counting.everyDestroySucceeded);
}

// Changes a to z only and ignores the locale: "UsbStor" becomes "USBSTOR", while digits and bytes
// above 127 stay as they are.
std::string AsciiUpper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// Every present device of every class (Wine has a few: its buses, a monitor, HID
// devices): what the backend gives must be what SetupAPI gives, byte for byte.
TEST(SetupApiDeviceSetup, RecordsAndTextsAreWhatSetupApiGivesDirectly) {
    const std::unique_ptr<DeviceSetup> system = MakeSystemDeviceSetup();
    const std::unique_ptr<ByteBuffer> guid = UsbInterfaceGuid();
    // DIGCF_ALLCLASSES widens the list to every class, so the USB GUID does not narrow it here.
    const DeviceList list = system->GetClassDevices(*guid, DIGCF_PRESENT | DIGCF_ALLCLASSES);
    ASSERT_NE(list, kNoDeviceList);
    // Both sides query this one list, so an index means the same device to each; a second list
    // could differ if a device came or went.
    const HDEVINFO handle = reinterpret_cast<HDEVINFO>(list);

    std::uint32_t index = 0;
    for (;; ++index) {
        SCOPED_TRACE("device " + std::to_string(index));
        DeviceRecord record{};
        // SetupAPI checks cbSize on input, so it must be set before the call.
        record.cbSize = sizeof record;
        SP_DEVINFO_DATA data{};
        data.cbSize = sizeof data;
        const bool ours = system->EnumDeviceInfo(list, index, record);
        // Compared before the break, so a backend that stops early or runs on past the last device
        // fails.
        ASSERT_EQ(ours, SetupDiEnumDeviceInfo(handle, index, &data) != FALSE);
        if (!ours) break;
        EXPECT_EQ(std::memcmp(&record, &data, sizeof data), 0);

        char id[1024] = {};
        DWORD idSize = 0;
        ASSERT_TRUE(SetupDiGetDeviceInstanceIdA(handle, &data, id, sizeof id, &idSize));
        SCOPED_TRACE(id);
        // Too small a buffer: nothing copied, the size told.
        std::uint32_t required = 0;
        // The four marks would show even a partial write by the refused call.
        std::string small(4, '#');
        EXPECT_FALSE(system->GetDeviceInstanceId(list, record, {}, &required));
        EXPECT_EQ(required, idSize);
        EXPECT_FALSE(system->GetDeviceInstanceId(list, record, small, &required));
        EXPECT_EQ(small, "####");
        // Filled with marks, so the terminating null has to come from the backend; required
        // already counts it.
        std::string buffer(required, '#');
        ASSERT_TRUE(system->GetDeviceInstanceId(list, record, buffer, &required));
        EXPECT_STREQ(buffer.c_str(), id);

        const std::string identifier(id);
        Text serial;
        // An identifier of 127 characters and its null fill 128 bytes and must be read; one of 128
        // characters must be refused.
        EXPECT_EQ(ReadDeviceSerial(*system, list, record, serial), identifier.size() < 128);
        if (identifier.size() < 128) {
            // The serial is what follows the last backslash: "USB\X\12" gives "12". Without a
            // backslash, npos + 1 wraps to 0 and the whole identifier is expected.
            EXPECT_EQ(serial, identifier.substr(identifier.rfind('\\') + 1));
        }

        BYTE service[256] = {};
        DWORD serviceSize = 0;
        // A device may have no service, so failure here is no error: the name below stays empty
        // and the device must not count as USB storage.
        const bool hasService = SetupDiGetDeviceRegistryPropertyA(
            handle, &data, SPDRP_SERVICE, nullptr, service, sizeof service, &serviceSize);
        if (hasService) {
            required = 0;
            EXPECT_FALSE(
                system->GetDeviceRegistryProperty(list, record, kServiceProperty, {}, &required));
            EXPECT_EQ(required, serviceSize);
            std::vector<std::uint8_t> bytes(required, '#');
            ASSERT_TRUE(system->GetDeviceRegistryProperty(list, record, kServiceProperty, bytes,
                                                          &required));
            EXPECT_EQ(std::memcmp(bytes.data(), service, serviceSize), 0);
        }
        const std::string name =
            hasService ? AsciiUpper(reinterpret_cast<const char*>(service)) : std::string();
        // The whole name must match, in any letter case: "usbstor" counts, "USBSTOR2" does not.
        EXPECT_EQ(IsUsbStorageDevice(*system, list, record),
                  name == "USBSTOR" || name == "UASPSTOR");
    }
    // With an empty list the loop would end at once and the comparisons would pass without testing
    // anything.
    EXPECT_GT(index, 0u) << "the system listed no device at all";

    // A record of another size is refused, as the interface promises.
    DeviceRecord wrongSize{};
    wrongSize.cbSize = sizeof wrongSize - 4;
    EXPECT_FALSE(system->EnumDeviceInfo(list, 0, wrongSize));

    // The direct calls used this same list through handle, so one release serves both.
    EXPECT_TRUE(system->DestroyDeviceInfoList(list));
}

}  // namespace
}  // namespace lanxiu
