// USB discovery over the scripted device setup, the sysfs backend against a tree
// captured from a real kernel, and the password derivation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/fake/fake_device_setup.h"
#ifdef LANXIU_SYSFS_FIXTURE
#include "platform/linux/sysfs_device_setup.h"
#endif
#include "runtime/data_protection.h"
#include "usbkey/usb_device_guid.h"
#include "usbkey/usb_discovery.h"
#include "usbkey/usb_key_password.h"

namespace lanxiu {
namespace {

using Device = FakeDeviceSetup::Device;

Device Stick(const std::string& serial, const std::string& service = "USBSTOR") {
    return {"USB\\VID_0781&PID_5567\\" + serial, service};
}
const Device kMouse{"USB\\VID_046D&PID_C077\\5&1A2B3C4D&0&2", "HidUsb"};
const Device kHub{"USB\\VID_05E3&PID_0610\\6&2F1E0D9C&0&4", "USBHUB3"};
const Device kNoService{"USB\\VID_1234&PID_0001\\PRINTER-1", std::nullopt};

class Discovery : public ::testing::Test {
protected:
    void SetUp() override { FillUsbDeviceInterfaceGuid(guid); }
    void TearDown() override { delete guid; }

    // Every serial that find-next and the serial read give, in order.
    std::vector<std::string> Walk() {
        const DeviceList list = OpenUsbDeviceList(setup, guid);
        std::vector<std::string> serials;
        DeviceRecord device{};
        std::int32_t index = 0;
        Text serial;
        while (FindNextUsbStorageDevice(setup, list, index, device)) {
            EXPECT_TRUE(ReadDeviceSerial(setup, list, device, serial));
            serials.push_back(serial);
        }
        CloseUsbDeviceList(setup, list);
        return serials;
    }

    ByteBuffer* guid = nullptr;
    FakeDeviceSetup setup;
};

TEST_F(Discovery, VisitsEachStorageDeviceOnceInListOrder) {
    struct Case {
        const char* name;
        std::vector<Device> devices;
        std::vector<std::string> serials;
    };
    const std::vector<Case> cases = {
        {"no device", {}, {}},
        {"one stick", {Stick("AA01")}, {"AA01"}},
        {"two sticks", {Stick("AA01"), Stick("BB02")}, {"AA01", "BB02"}},
        {"mouse, hub and a device without service skipped",
         {kMouse, Stick("AA01"), kHub, kNoService, Stick("BB02"), kMouse},
         {"AA01", "BB02"}},
        {"service in lower and mixed case",
         {Stick("LOW", "usbstor"), Stick("MIX", "UsbStor")},
         {"LOW", "MIX"}},
        {"a stick on a USB 3 port",
         {Stick("UAS", "UASPStor"), Stick("UAS2", "uaspstor")},
         {"UAS", "UAS2"}},
        {"names that only begin or end like it",
         {Stick("X1", "USBSTOR2"), Stick("X2", "USBSTO"), Stick("X3", "XUSBSTOR"), Stick("X4", "")},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setup = FakeDeviceSetup();
        setup.devices = c.devices;
        EXPECT_EQ(Walk(), c.serials);
        // Only the matching devices are read, and the list is released once.
        EXPECT_EQ(setup.instanceIdReads.size(), c.serials.size());
        EXPECT_EQ(setup.destroyed.size(), 1u);
        EXPECT_EQ(setup.openLists(), 0);
    }
}

TEST_F(Discovery, AsksForPresentUsbDevicesWithASizedRecord) {
    setup.devices = {kMouse, Stick("AA01"), kHub};
    const DeviceList list = OpenUsbDeviceList(setup, guid);
    ASSERT_EQ(setup.opens.size(), 1u);
    EXPECT_EQ(setup.opens[0].interfaceGuid, *guid);
    EXPECT_EQ(setup.opens[0].flags, 0x12u);

    DeviceRecord device{};
    std::int32_t index = 0;
    ASSERT_TRUE(FindNextUsbStorageDevice(setup, list, index, device));
    // The index has moved past the match, so the next call starts after it.
    EXPECT_EQ(index, 2);
    EXPECT_EQ(device.devInst, 2u);  // the stick's record went back to the caller
    EXPECT_FALSE(FindNextUsbStorageDevice(setup, list, index, device));
    EXPECT_EQ(index, 3);
    // Every call starts from a zero-filled record of the system's size.
    ASSERT_EQ(setup.enumRecords.size(), 4u);
    for (const DeviceRecord& record : setup.enumRecords)
        EXPECT_EQ(record.cbSize, sizeof(DeviceRecord));
    for (std::size_t first : {0, 2}) {
        EXPECT_EQ(setup.enumRecords[first].devInst, 0u);
        EXPECT_EQ(setup.enumRecords[first].reserved, 0u);
    }
    CloseUsbDeviceList(setup, list);
}

TEST_F(Discovery, NoListMeansNoDeviceAndNothingToClose) {
    setup.openFails = true;
    setup.devices = {Stick("AA01")};
    const DeviceList list = OpenUsbDeviceList(setup, guid);
    EXPECT_EQ(list, kNoDeviceList);
    DeviceRecord device{};
    std::int32_t index = 0;
    EXPECT_FALSE(FindNextUsbStorageDevice(setup, list, index, device));
    EXPECT_TRUE(setup.enumRecords.empty());

    const UsbStickSearch search = FindUsbKeyStick(setup, guid);
    EXPECT_FALSE(search.listMade);
    EXPECT_EQ(search.usableSticks, 0);
    EXPECT_TRUE(setup.destroyed.empty());

    // Without the program-wide GUID buffer no list is asked for at all.
    FakeDeviceSetup untouched;
    EXPECT_EQ(OpenUsbDeviceList(untouched, nullptr), kNoDeviceList);
    EXPECT_TRUE(untouched.opens.empty());
}

TEST_F(Discovery, SerialIsTheIdentifiersLastSegment) {
    struct Case {
        const char* name;
        std::string identifier;
        bool read;
        std::string serial;
    };
    const std::string longest(127, 'S');  // 127 bytes and the terminator fill the buffer
    const std::vector<Case> cases = {
        {"ordinary", "USB\\VID_0781&PID_5567\\4C530001230815117294", true, "4C530001230815117294"},
        {"no backslash", "4C530001", true, "4C530001"},
        {"ends in a backslash", "USB\\VID_0781&PID_5567\\", true, ""},
        {"longest that fits", longest, true, longest},
        {"one byte too long", longest + "S", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setup = FakeDeviceSetup();
        setup.devices = {{c.identifier, "USBSTOR"}};
        const DeviceList list = OpenUsbDeviceList(setup, guid);
        DeviceRecord device{};
        std::int32_t index = 0;
        ASSERT_TRUE(FindNextUsbStorageDevice(setup, list, index, device));
        Text serial = "left over";
        EXPECT_EQ(ReadDeviceSerial(setup, list, device, serial), c.read);
        EXPECT_EQ(serial, c.serial);
        CloseUsbDeviceList(setup, list);
    }
}

TEST(UsableSerial, RefusesEmptyAndMadeUpSerials) {
    EXPECT_FALSE(IsUsableSerial(""));
    EXPECT_FALSE(IsUsableSerial("5&2b3c4d5&0&1"));
    EXPECT_FALSE(IsUsableSerial("7&&"));
    EXPECT_TRUE(IsUsableSerial("A"));
    EXPECT_TRUE(IsUsableSerial("4C53&0001"));
    EXPECT_TRUE(IsUsableSerial("&B"));
}

TEST_F(Discovery, KeyStickIsTheLastUsableOne) {
    Device unreadable = Stick("UNREAD");
    unreadable.instanceIdFails = true;
    struct Case {
        const char* name;
        std::vector<Device> devices;
        int usable;
        std::string serial;
    };
    const std::vector<Case> cases = {
        {"none", {kMouse}, 0, ""},
        {"one", {kMouse, Stick("AA01")}, 1, "AA01"},
        {"two: the later", {Stick("AA01"), kHub, Stick("BB02")}, 2, "BB02"},
        {"unreadable, empty and made-up serials skipped",
         {Stick("AA01"), unreadable, Stick(""), Stick("5&2b3c4d5&0&1"),
          Stick(std::string(120, 'L'))},
         1,
         "AA01"},
        {"only unusable ones", {unreadable, Stick("")}, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setup = FakeDeviceSetup();
        setup.devices = c.devices;
        const UsbStickSearch search = FindUsbKeyStick(setup, guid);
        EXPECT_TRUE(search.listMade);
        EXPECT_EQ(search.usableSticks, c.usable);
        EXPECT_EQ(search.serial, c.serial);
        EXPECT_EQ(setup.destroyed.size(), 1u);
        EXPECT_EQ(setup.openLists(), 0);
    }
}

TEST_F(Discovery, FailingEnumerationEndsTheWalkAndStillCloses) {
    setup.devices = {Stick("AA01"), Stick("BB02"), Stick("CC03")};
    setup.enumFailsAt = 1;
    const UsbStickSearch search = FindUsbKeyStick(setup, guid);
    EXPECT_EQ(search.usableSticks, 1);
    EXPECT_EQ(search.serial, "AA01");
    EXPECT_EQ(setup.openLists(), 0);
}

#ifdef LANXIU_SYSFS_FIXTURE
// --- the sysfs backend against the tree captured from a QEMU guest ---
// (tests/qemu/usb_sysfs_boot.sh --capture tests/fixtures/sysfs-usb.tar.gz made it; the
// build unpacks it)

const std::filesystem::path kSysfs = LANXIU_SYSFS_FIXTURE;

struct Listed {
    std::string identifier, service;
    friend bool operator==(const Listed&, const Listed&) = default;
};
std::ostream& operator<<(std::ostream& os, const Listed& d) {
    return os << d.identifier << " [" << d.service << "]";
}

std::vector<Listed> ListAll(DeviceSetup& setup, DeviceList list) {
    std::vector<Listed> all;
    DeviceRecord device{};
    device.cbSize = sizeof device;
    for (std::uint32_t i = 0; setup.EnumDeviceInfo(list, i, device); ++i) {
        char id[256] = {};
        std::uint8_t service[64] = {};
        std::uint32_t size = 0;
        EXPECT_TRUE(setup.GetDeviceInstanceId(list, device, id, &size));
        const bool named =
            setup.GetDeviceRegistryProperty(list, device, kServiceProperty, service, &size);
        all.push_back({id, named ? reinterpret_cast<const char*>(service) : ""});
    }
    return all;
}

TEST(SysfsDeviceSetup, ListsTheCapturedDevicesInBusAndPortOrder) {
    SysfsDeviceSetup setup(kSysfs);
    ByteBuffer* guid = nullptr;
    FillUsbDeviceInterfaceGuid(guid);
    const DeviceList list = setup.GetClassDevices(*guid, kPresentDevicesWithInterface);
    ASSERT_NE(list, kNoDeviceList);
    // Root hubs (usb1, usb2, vendor 1d6b) are left out; a device without a serial file
    // ends in a backslash; a long serial comes whole; serials that Windows would not take
    // ("2024,0815" and "XYZ\ABCD" in the tree) are made up as Windows makes them up.
    const std::vector<Listed> expected = {
        {"USB\\VID_0627&PID_0001\\MOUSE-5", "usbhid"},
        {"USB\\VID_0409&PID_55AA\\HUB-7", "hub"},
        {"USB\\VID_46F4&PID_0001\\BEHIND-HUB", "USBSTOR"},
        {"USB\\VID_46F4&PID_0001\\LANXIU-STICK-01", "USBSTOR"},
        {"USB\\VID_46F4&PID_0001\\0&2-2", "USBSTOR"},
        {"USB\\VID_46F4&PID_0003\\UAS-0003", "UASPStor"},
        {"USB\\VID_46F4&PID_0001\\", "USBSTOR"},
        {"USB\\VID_46F4&PID_0001\\" + std::string(110, 'S'), "USBSTOR"},
        {"USB\\VID_46F4&PID_0001\\0&2-8", "USBSTOR"},
    };
    EXPECT_EQ(ListAll(setup, list), expected);
    EXPECT_TRUE(setup.DestroyDeviceInfoList(list));

    // The key: the three readable, usable sticks, the last in list order.
    const UsbStickSearch search = FindUsbKeyStick(setup, guid);
    EXPECT_TRUE(search.listMade);
    EXPECT_EQ(search.usableSticks, 3);
    EXPECT_EQ(search.serial, "UAS-0003");
    delete guid;
}

TEST(SysfsDeviceSetup, KeepsTheCallingRulesOfTheSystem) {
    SysfsDeviceSetup setup(kSysfs);
    const DeviceList list = setup.GetClassDevices({}, kPresentDevicesWithInterface);
    DeviceRecord device{};
    // A record whose size was not set is refused.
    EXPECT_FALSE(setup.EnumDeviceInfo(list, 0, device));
    device.cbSize = sizeof device;
    ASSERT_TRUE(setup.EnumDeviceInfo(list, 3, device));  // LANXIU-STICK-01

    // Too small a buffer: nothing copied, the size told.
    std::uint32_t required = 0;
    EXPECT_FALSE(setup.GetDeviceRegistryProperty(list, device, kServiceProperty, {}, &required));
    EXPECT_EQ(required, 8u);  // "USBSTOR" and its terminator
    char id[38];
    std::fill(std::begin(id), std::end(id), 'x');
    EXPECT_FALSE(setup.GetDeviceInstanceId(list, device, std::span<char>(id, 37), &required));
    EXPECT_EQ(required, 38u);
    EXPECT_EQ(id[0], 'x');
    EXPECT_TRUE(setup.GetDeviceInstanceId(list, device, id, &required));
    EXPECT_STREQ(id, "USB\\VID_46F4&PID_0001\\LANXIU-STICK-01");

    // A released list answers nothing more.
    EXPECT_TRUE(setup.DestroyDeviceInfoList(list));
    EXPECT_FALSE(setup.EnumDeviceInfo(list, 0, device));
    EXPECT_FALSE(setup.GetDeviceInstanceId(list, device, id, &required));
    EXPECT_FALSE(setup.DestroyDeviceInfoList(list));
}

TEST(SysfsDeviceSetup, NoSysfsIsNoListAndNoUsbIsAnEmptyOne) {
    SysfsDeviceSetup missing(kSysfs / "no such folder");
    EXPECT_EQ(missing.GetClassDevices({}, kPresentDevicesWithInterface), kNoDeviceList);

    // A sysfs without the USB subsystem (no bus/usb) has no USB device.
    SysfsDeviceSetup withoutUsb(kSysfs / "devices");
    const DeviceList list = withoutUsb.GetClassDevices({}, kPresentDevicesWithInterface);
    ASSERT_NE(list, kNoDeviceList);
    DeviceRecord device{};
    device.cbSize = sizeof device;
    EXPECT_FALSE(withoutUsb.EnumDeviceInfo(list, 0, device));
}
// Windows takes a serial into the identifier only as printable ASCII from 0x20 to 0x7F
// without "," and "\\", and makes one up for any other; the sysfs backend does the same,
// so that a stick keys the same password on both systems, or none on either.
TEST(SysfsDeviceSetup, SerialsThatWindowsWouldNotTakeAreMadeUp) {
    const struct {
        const char* name;
        std::string serial;
        bool taken;
    } cases[] = {
        {"printable ASCII, blank and DEL included", " Az09~\x7F", true},
        {"a comma", "2024,0815", false},
        {"a backslash", "XYZ\\ABCD", false},
        {"a control character", "AB\x1F", false},
        {"beyond ASCII (UTF-8)", "\xC3\xA9T", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path root = std::filesystem::temp_directory_path() /
                                           ("lanxiu-sysfs-" + std::to_string(::getpid()));
        const std::filesystem::path device = root / "bus/usb/devices/2-1";
        std::filesystem::create_directories(device);
        std::ofstream(device / "idVendor") << "0781\n";
        std::ofstream(device / "idProduct") << "5567\n";
        std::ofstream(device / "serial", std::ios::binary) << c.serial << "\n";
        SysfsDeviceSetup setup(root);
        const DeviceList list = setup.GetClassDevices({}, kPresentDevicesWithInterface);
        const std::vector<Listed> all = ListAll(setup, list);
        EXPECT_TRUE(setup.DestroyDeviceInfoList(list));
        std::filesystem::remove_all(root);
        ASSERT_EQ(all.size(), 1u);
        EXPECT_EQ(all[0].identifier,
                  "USB\\VID_0781&PID_5567\\" + (c.taken ? c.serial : std::string("0&2-1")));
    }
}
#endif  // LANXIU_SYSFS_FIXTURE

// --- the derivation ---

std::string Gbk(std::string_view hex) {  // the suffix's full-width comma is A3 AC
    return std::string(UsbKeyPrefix()) + std::string(hex) + std::string(UsbKeySuffix());
}

TEST(DeriveUsbKeyPassword, GivesTheDocumentedVector) {
    ASSERT_TRUE(CryptoSelfTestPasses());
    // docs/usb-key.md: computed there with the openssl command-line tool.
    EXPECT_EQ(DeriveUsbKeyPassword("LANXIU-STICK-01").text(),
              Gbk("01ed1df0fe00c4dca409879c2cc8876332ee9fb0e37c830bd73824f4adce30"));
}

TEST(DeriveUsbKeyPassword, KeyTextsHaveTheirForm) {
    ASSERT_EQ(UsbKeyPrefix().size(), 1u);
    EXPECT_TRUE(std::isalpha(static_cast<unsigned char>(UsbKeyPrefix()[0])));
    ASSERT_EQ(UsbKeySuffix().size(), 4u);
    EXPECT_EQ(UsbKeySuffix().substr(0, 2), "\xA3\xAC");
    EXPECT_TRUE(std::isalpha(static_cast<unsigned char>(UsbKeySuffix()[2])));
    EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(UsbKeySuffix()[3])));
}

TEST(DeriveUsbKeyPassword, IsNeverCutShortAtAZeroByte) {
    ASSERT_TRUE(CryptoSelfTestPasses());
    // Enciphered, "SN41" begins with a zero byte and "LANXIU-STICK-01" holds one as its
    // sixth: cut there, SN41 would give the public prefix-and-suffix password.
    ASSERT_EQ(CipherData(ToByteBuffer("SN41"), "SN41").at(0), 0);
    EXPECT_EQ(DeriveUsbKeyPassword("SN41").text(), Gbk("00d3bf7436784985a77458b178b9b2c0fd473157"));
    for (const std::string& serial :
         std::vector<std::string>{"SN41", "LANXIU-STICK-01", "A", std::string(127, 'z')}) {
        SCOPED_TRACE(serial);
        const Text password = DeriveUsbKeyPassword(serial).text();
        EXPECT_EQ(password.size(), 2 * (serial.size() + kCipherDataOverhead) + 5);
        EXPECT_EQ(password.find('\0'), std::string::npos);
    }
}

TEST(DeriveUsbKeyPassword, SameSerialSamePasswordOthersDiffer) {
    ASSERT_TRUE(CryptoSelfTestPasses());
    EXPECT_EQ(DeriveUsbKeyPassword("AA01").text(), DeriveUsbKeyPassword("AA01").text());
    EXPECT_NE(DeriveUsbKeyPassword("AA01").text(), DeriveUsbKeyPassword("AA02").text());
    EXPECT_NE(DeriveUsbKeyPassword("AA01").text(), DeriveUsbKeyPassword("aa01").text());
}

}  // namespace
}  // namespace lanxiu
