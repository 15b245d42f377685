#include "app/wiring.h"

#include <QAbstractButton>
#include <QWidget>

#include "app/frame_commands.h"
#include "filecrypt/file_commands.h"
#include "folderlock/folder_commands.h"
#include "password/password_commands.h"
#include "ui/controls.h"
#include "ui/frame_commands.h"
#include "ui/main_window.h"
#include "ui/program.h"
#include "usbkey/usb_key_commands.h"

#define LANXIU_WIRE(window, control, event, command) \
    Wire { window, control, Event::event, &command, #command }

namespace lanxiu {

const std::vector<Wire>& WiringTable() {
    static const std::vector<Wire> table = {
        LANXIU_WIRE("MainWindow", "", Created, InitMainWindow),
        LANXIU_WIRE("MainWindow", "启动窗口最小化按钮", Clicked, MinimiseMainWindow),
        LANXIU_WIRE("MainWindow", "启动窗口关闭按钮", Clicked, CloseMainWindow),
        LANXIU_WIRE("MainWindow", "主选项1", Clicked, ShowFilePage),
        LANXIU_WIRE("MainWindow", "主选项2", Clicked, ShowFolderPage),
        LANXIU_WIRE("MainWindow", "图形按钮3", Clicked, OpenBannerLink),
        LANXIU_WIRE("MainWindow", "浏览按钮", Clicked, BrowseFile),
        LANXIU_WIRE("MainWindow", "加密", Clicked, EncryptFile),
        LANXIU_WIRE("MainWindow", "解密", Clicked, DecryptFile),
        LANXIU_WIRE("MainWindow", "已加密文件超级按钮", Clicked, OpenEncryptedDir),
        LANXIU_WIRE("MainWindow", "查看已解密文件超级按钮", Clicked, OpenDecryptedDir),
        LANXIU_WIRE("MainWindow", "选择文件夹1", Clicked, OpenPasswordSettings),
        LANXIU_WIRE("LoginWindow", "超级按钮2", Clicked, ConfirmLogin),
        LANXIU_WIRE("SetPasswordWindow", "超级按钮2", Clicked, SaveNewPassword),
        LANXIU_WIRE("SetPasswordWindow", "超级按钮1", Clicked, CancelNewPassword),
        LANXIU_WIRE("MainWindow", "选择文件夹", Clicked, ChooseFolder),
        LANXIU_WIRE("MainWindow", "编辑框2", ContentChanged, FolderStatusChanged),
        LANXIU_WIRE("MainWindow", "加密文件夹", Clicked, LockFolder),
        LANXIU_WIRE("MainWindow", "恢复文件夹", Clicked, UnlockFolder),
        LANXIU_WIRE("MainWindow", "u盘密码框", Clicked, ToggleUsbKey),
        LANXIU_WIRE("MainWindow", "密码编辑框", ContentChanged, PasswordBoxChanged),
    };
    return table;
}

void LinkCommands(Program& program) {
    program.bindEvents = [](QWidget* opened, Program& p) { ConnectEvents(opened, p); };
    program.programPasswordMatches = TypedProgramPasswordMatches;
}

int ConnectEvents(QWidget* window, Program& program) {
    int connected = 0;
    for (const Wire& wire : WiringTable()) {
        if (window->objectName() != QString::fromUtf8(wire.window) || wire.event == Event::Created)
            continue;
        const QString name = QString::fromUtf8(wire.control);
        const Command command = wire.command;
        Program* p = &program;
        bool ok = false;
        if (wire.event == Event::Clicked) {
            if (auto* button = window->findChild<QAbstractButton*>(name)) {
                QObject::connect(button, &QAbstractButton::clicked, window,
                                 [p, command] { command(*p); });
                ok = true;
            }
        } else if (auto* edit = window->findChild<EditBox*>(name)) {
            QObject::connect(edit, &EditBox::contentChanged, window, [p, command] { command(*p); });
            ok = true;
        }
        if (!ok) qFatal("wiring: no control %s in window %s", wire.control, wire.window);
        ++connected;
    }
    // Dropping a file or a folder is a shortcut of ours for the two choosing commands,
    // not an event of the table.
    if (auto* main = qobject_cast<MainWindow*>(window)) {
        Program* p = &program;
        QObject::connect(main, &MainWindow::fileDropped, main,
                         [p](const QString& path) { TakeDroppedFile(*p, path); });
        QObject::connect(main, &MainWindow::folderDropped, main,
                         [p](const QString& path) { TakeDroppedFolder(*p, path); });
        QObject::connect(main, &MainWindow::filesDropped, main,
                         [p](const QStringList& paths) { TakeFileBatch(*p, paths); });
    }
    return connected;
}

void RunCreatedHandler(QWidget* window, Program& program) {
    for (const Wire& wire : WiringTable())
        if (wire.event == Event::Created && window->objectName() == QString::fromUtf8(wire.window))
            wire.command(program);
}

}  // namespace lanxiu
