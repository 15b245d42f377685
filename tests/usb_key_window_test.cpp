// The USB key option through the real window: ticking and unticking u盘密码框 with the
// scripted device setup, the hints of 密码编辑框, and a file encrypted with a stick.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFile>
#include <set>
#include <tuple>

#include "filecrypt/status_texts.h"
#include "platform/fake/fake_device_setup.h"
#include "platform/text.h"
#include "runtime/data_protection.h"
#include "ui/command_helpers.h"
#include "ui/result_folders.h"
#include "usbkey/usb_key_password.h"
#include "usbkey/usb_key_texts.h"
#include "window_fixture.h"

namespace lanxiu {
namespace {

QString Q(std::string_view utf8) { return QString::fromUtf8(utf8.data(), qsizetype(utf8.size())); }

FakeDeviceSetup::Device Stick(const std::string& serial) {
    return {"USB\\VID_0781&PID_5567\\" + serial, "USBSTOR"};
}
const FakeDeviceSetup::Device kMouse{"USB\\VID_046D&PID_C077\\5&1A2B3C4D&0&2", "HidUsb"};

// The password boxes show a stick's password as this text.
QString Shown(const std::string& serial) { return DecodeGbk(DeriveUsbKeyPassword(serial).text()); }

class UsbKeyWindowTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        program.deviceSetup = &devices;
        // Connected after the wiring table's row, so it sees the status that
        // PasswordBoxChanged left after each change of the box.
        QObject::connect(window->密码编辑框, &EditBox::contentChanged, window.get(),
                         [this] { statusAtChange.push_back(Status()); });
    }

    void Click() { QTest::mouseClick(window->u盘密码框, Qt::LeftButton, {}, QPoint(5, 8)); }
    QString Status() const { return window->状态栏->text(); }
    QString Box() const { return window->密码编辑框->text(); }
    QString Box1() const { return window->密码编辑框1->text(); }
    bool BoxesEnabled() const {
        EXPECT_EQ(window->密码编辑框->isEnabled(), window->密码编辑框1->isEnabled());
        return window->密码编辑框->isEnabled();
    }
    // Typing, as an input method delivers it (QTest types ASCII only).
    void Type(const QString& password) {
        window->密码编辑框->insert(password);
        window->密码编辑框1->insert(password);
    }

    FakeDeviceSetup devices;
    std::vector<QString> statusAtChange;
};

TEST_F(UsbKeyWindowTest, TickWithOneStickFillsAndLocksBothBoxes) {
    devices.devices = {kMouse, Stick("4C530001230815117294")};
    Click();
    ASSERT_TRUE(window->u盘密码框->isChecked());
    EXPECT_FALSE(BoxesEnabled());
    EXPECT_EQ(Box(), Shown("4C530001230815117294"));
    EXPECT_EQ(Box1(), Box());
    // The derived bytes come back out of the box unchanged: the encrypt and decrypt
    // commands read exactly the password that the stick stands for.
    EXPECT_EQ(PasswordOf(window->密码编辑框)->text(),
              DeriveUsbKeyPassword("4C530001230815117294").text());
    EXPECT_EQ(statusAtChange, std::vector<QString>{Q(usb_key_text::kKeyChosen)});
    EXPECT_EQ(Status(), Q(usb_key_text::kKeyChosen));
    EXPECT_TRUE(desktop.messages.empty());
    EXPECT_EQ(devices.openLists(), 0);
}

TEST_F(UsbKeyWindowTest, TwoSticksGiveTheLaterOneAndSaySo) {
    devices.devices = {Stick("FIRST-01"), kMouse, Stick("SECOND-02")};
    Click();
    EXPECT_EQ(Box(), Shown("SECOND-02"));
    EXPECT_EQ(Box1(), Shown("SECOND-02"));
    // The boxes' writes show that the stick is the key; then the page says which one.
    EXPECT_EQ(statusAtChange, std::vector<QString>{Q(usb_key_text::kKeyChosen)});
    EXPECT_EQ(Status(), Q(usb_key_text::kSeveralSticks));
    // The whole text fits the label in the page's font.
    EXPECT_LE(window->状态栏->fontMetrics().horizontalAdvance(Status()), window->状态栏->width());
}

TEST_F(UsbKeyWindowTest, NoUsableStickLeavesTheBoxesAndSaysSo) {
    // Each row ticks with what the boxes held before: nothing, or typed passwords. The
    // status reads the same either way, so typed text never looks keyed by a stick.
    struct Case {
        const char* name;
        std::vector<FakeDeviceSetup::Device> devices;
        QString typed;
    };
    FakeDeviceSetup::Device unreadable = Stick("UNREADABLE");
    unreadable.instanceIdFails = true;
    const std::vector<Case> cases = {
        {"nothing plugged in", {}, ""},
        {"only a mouse, typed text", {kMouse}, "typed-密码"},
        {"a stick without a serial, typed text", {Stick("5&2b3c4d5&0&1"), Stick("")}, "typed"},
        {"an unreadable identifier", {unreadable}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (window->u盘密码框->isChecked()) Click();
        devices.devices = c.devices;
        window->密码编辑框->clear();
        window->密码编辑框1->clear();
        Type(c.typed);
        statusAtChange.clear();
        Click();
        EXPECT_EQ(Box(), c.typed);
        EXPECT_EQ(Box1(), c.typed);
        EXPECT_FALSE(BoxesEnabled());
        EXPECT_TRUE(statusAtChange.empty());  // the boxes were not written
        EXPECT_EQ(Status(), Q(usb_key_text::kNothingRead));
        EXPECT_TRUE(desktop.messages.empty());
    }
}

TEST_F(UsbKeyWindowTest, EncryptAfterTickingWithNoStickReportsTheEmptyPassword) {
    QFile file(dir.filePath("plain.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("text");
    file.close();
    window->文件名编辑框->setText(file.fileName());
    Click();
    QTest::mouseClick(window->加密, Qt::LeftButton);
    EXPECT_EQ(Status(), Q(status_text::kEncryptPasswordEmpty));
    EXPECT_TRUE(desktop.saveCalls.empty());
}

TEST_F(UsbKeyWindowTest, UntickUnlocksAndClearsBothBoxes) {
    Type("typed before the tick");
    devices.devices = {Stick("AA01")};
    Click();
    statusAtChange.clear();
    Click();
    EXPECT_FALSE(window->u盘密码框->isChecked());
    EXPECT_TRUE(BoxesEnabled());
    EXPECT_EQ(Box(), QString());
    EXPECT_EQ(Box1(), QString());
    // Clearing the box wrote the mail hint; the untick's own text follows it.
    EXPECT_EQ(statusAtChange, std::vector<QString>{Q(usb_key_text::kMailHint)});
    EXPECT_EQ(Status(), Q(usb_key_text::kKeyCancelled));

    // Also with no stick at the tick: the typed text goes with the untick.
    devices.devices.clear();
    Type("again");
    Click();
    Click();
    EXPECT_EQ(Box(), QString());
    EXPECT_EQ(Box1(), QString());
}

TEST_F(UsbKeyWindowTest, TypingWritesTheMailHint) {
    window->密码编辑框->setFocus();
    QTest::keyClicks(window->密码编辑框, QStringLiteral("ab"));
    EXPECT_EQ(statusAtChange,
              (std::vector<QString>{Q(usb_key_text::kMailHint), Q(usb_key_text::kMailHint)}));
    // The confirmation box has no hint of its own.
    window->状态栏->clear();
    window->密码编辑框1->setFocus();
    QTest::keyClicks(window->密码编辑框1, QStringLiteral("ab"));
    EXPECT_EQ(Status(), QString());
}

TEST_F(UsbKeyWindowTest, ListThatCannotBeMadeIsReportedAndNotClosed) {
    devices.openFails = true;
    Click();
    EXPECT_EQ(Status(), Q(usb_key_text::kNothingRead));
    ASSERT_EQ(desktop.messages.size(), 1u);
    EXPECT_EQ(desktop.messages[0].text, QStringLiteral("打开设备失败!"));
    EXPECT_EQ(desktop.messages[0].icon, Desktop::Icon::Stop);
    EXPECT_TRUE(devices.destroyed.empty());
    EXPECT_TRUE(window->u盘密码框->isChecked());
    EXPECT_FALSE(BoxesEnabled());

    // The program always has a device setup; a missing one is reported the same way.
    Click();
    program.deviceSetup = nullptr;
    Click();
    EXPECT_EQ(desktop.messages.size(), 2u);
}

TEST_F(UsbKeyWindowTest, FailedCryptoSelfTestDerivesNothing) {
    devices.devices = {Stick("AA01")};
    SimulateSelfTestFailure(true);
    Click();
    SimulateSelfTestFailure(false);
    EXPECT_EQ(Status(), Q(usb_key_text::kSelfTestFailed));
    EXPECT_EQ(Box(), QString());
    EXPECT_FALSE(BoxesEnabled());
    EXPECT_TRUE(devices.opens.empty());
}

TEST_F(UsbKeyWindowTest, FileEncryptedWithAStickDecryptsWithItAgain) {
    const QByteArray original = QByteArray("岚岫 ").repeated(5000) + QByteArray(100, '\0');
    QFile file(dir.filePath("report.doc"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(original);
    file.close();
    const QString container = dir.filePath("report.doc.lx");
    const QString restored = dir.filePath("restored.doc");

    devices.devices = {Stick("LANXIU-STICK-01")};
    window->文件名编辑框->setText(file.fileName());
    window->通用对话框1.setFileName(file.fileName());
    Click();
    desktop.saveAnswers.push_back(container);
    QTest::mouseClick(window->加密, Qt::LeftButton);
    ASSERT_EQ(Status(), Q(status_text::kEncryptDone));

    Click();  // untick: the boxes are empty now
    ASSERT_EQ(Box(), QString());

    // Another stick does not open it.
    devices.devices = {Stick("ANOTHER-STICK")};
    Click();
    window->文件名编辑框->setText(container);
    desktop.saveAnswers.push_back(restored);
    QTest::mouseClick(window->解密, Qt::LeftButton);
    EXPECT_EQ(Status(), Q(status_text::kDecryptWrongPassword));
    Click();

    devices.devices = {Stick("LANXIU-STICK-01")};
    Click();
    desktop.saveAnswers.clear();
    desktop.saveAnswers.push_back(restored);
    QTest::mouseClick(window->解密, Qt::LeftButton);
    ASSERT_EQ(Status(), Q(status_text::kDecryptDone));
    QFile out(restored);
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    EXPECT_EQ(out.readAll(), original);
}

// The wiring table binds the 21 events that the program's windows answer, these two
// among them, each to its command.
TEST(UsbKeyWiring, TableHoldsTheTwentyOneEvents) {
    using Row = std::tuple<std::string, std::string, Event, std::string>;
    const std::set<Row> expected = {
        {"MainWindow", "", Event::Created, "InitMainWindow"},
        {"MainWindow", "启动窗口最小化按钮", Event::Clicked, "MinimiseMainWindow"},
        {"MainWindow", "启动窗口关闭按钮", Event::Clicked, "CloseMainWindow"},
        {"MainWindow", "主选项1", Event::Clicked, "ShowFilePage"},
        {"MainWindow", "主选项2", Event::Clicked, "ShowFolderPage"},
        {"MainWindow", "图形按钮3", Event::Clicked, "OpenBannerLink"},
        {"MainWindow", "浏览按钮", Event::Clicked, "BrowseFile"},
        {"MainWindow", "加密", Event::Clicked, "EncryptFile"},
        {"MainWindow", "解密", Event::Clicked, "DecryptFile"},
        {"MainWindow", "已加密文件超级按钮", Event::Clicked, "OpenEncryptedDir"},
        {"MainWindow", "查看已解密文件超级按钮", Event::Clicked, "OpenDecryptedDir"},
        {"MainWindow", "u盘密码框", Event::Clicked, "ToggleUsbKey"},
        {"MainWindow", "密码编辑框", Event::ContentChanged, "PasswordBoxChanged"},
        {"MainWindow", "选择文件夹", Event::Clicked, "ChooseFolder"},
        {"MainWindow", "编辑框2", Event::ContentChanged, "FolderStatusChanged"},
        {"MainWindow", "加密文件夹", Event::Clicked, "LockFolder"},
        {"MainWindow", "恢复文件夹", Event::Clicked, "UnlockFolder"},
        {"MainWindow", "选择文件夹1", Event::Clicked, "OpenPasswordSettings"},
        {"LoginWindow", "超级按钮2", Event::Clicked, "ConfirmLogin"},
        {"SetPasswordWindow", "超级按钮2", Event::Clicked, "SaveNewPassword"},
        {"SetPasswordWindow", "超级按钮1", Event::Clicked, "CancelNewPassword"},
    };
    std::set<Row> actual;
    for (const Wire& wire : WiringTable())
        actual.insert({wire.window, wire.control, wire.event, wire.commandName});
    EXPECT_EQ(WiringTable().size(), 21u);
    EXPECT_EQ(actual, expected);
}

}  // namespace
}  // namespace lanxiu
