#include "usbkey/usb_key_commands.h"

#include <QCheckBox>

#include "platform/desktop.h"
#include "platform/device_setup.h"
#include "platform/text.h"
#include "runtime/data_protection.h"
#include "ui/announcer.h"
#include "ui/command_helpers.h"
#include "ui/main_window.h"
#include "ui/program.h"
#include "usbkey/usb_discovery.h"
#include "usbkey/usb_key_password.h"
#include "usbkey/usb_key_texts.h"

namespace lanxiu {
namespace {

void UseUsbKey(Program& program) {
    MainWindow& w = *program.mainWindow;
    w.密码编辑框->setEnabled(false);
    w.密码编辑框1->setEnabled(false);
    if (!CryptoSelfTestPasses()) return SetStatus(w.状态栏, usb_key_text::kSelfTestFailed);

    const ByteBuffer* guid =
        program.usbDeviceInterfaceGuid ? *program.usbDeviceInterfaceGuid : nullptr;
    UsbStickSearch search =
        program.deviceSetup ? FindUsbKeyStick(*program.deviceSetup, guid) : UsbStickSearch{};
    if (search.usableSticks > 0) {
        const Secret password = DeriveUsbKeyPassword(search.serial);
        const QString text = DecodeGbk(password.text());
        // Each write runs PasswordBoxChanged, which says that the stick is the key.
        w.密码编辑框->SetContent(text);
        w.密码编辑框1->SetContent(text);
        // After that hint: the label cannot show both texts at once.
        if (search.usableSticks > 1) SetStatus(w.状态栏, usb_key_text::kSeveralSticks);
    } else {
        // Also when typed passwords remain in the boxes: the page must not look keyed by
        // a stick while it holds typed text.
        SetStatus(w.状态栏, usb_key_text::kNothingRead);
    }
    WipeMemory(search.serial);
    if (!search.listMade) {
        const std::string_view text = usb_key_text::kOpenFailed;
        program.desktop.ShowMessage(&w, QString::fromUtf8(text.data(), qsizetype(text.size())),
                                    Desktop::Icon::Stop);
    }
}

void DropUsbKey(Program& program) {
    MainWindow& w = *program.mainWindow;
    w.密码编辑框->setEnabled(true);
    w.密码编辑框1->setEnabled(true);
    w.密码编辑框->SetContent(QString());
    w.密码编辑框1->SetContent(QString());
    SetStatus(w.状态栏, usb_key_text::kKeyCancelled);
}

}  // namespace

void ToggleUsbKey(Program& program) {
    if (program.mainWindow->u盘密码框->isChecked())
        UseUsbKey(program);
    else
        DropUsbKey(program);
}

void PasswordBoxChanged(Program& program) {
    MainWindow& w = *program.mainWindow;
    // Every character typed writes the hint again: it is told only when it changes, so
    // that the screen reader does not repeat it at each key.
    const QString before = w.状态栏->text();
    SetStatusSilently(w.状态栏, usb_key_text::kMailHint);
    if (w.u盘密码框->isChecked()) SetStatusSilently(w.状态栏, usb_key_text::kKeyChosen);
    if (w.状态栏->text() != before) Announce(w.状态栏, w.状态栏->text());
}

}  // namespace lanxiu
