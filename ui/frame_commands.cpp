#include "ui/frame_commands.h"

#include <QDir>
#include <QUrl>
#include <QWebEngineView>

#include "platform/desktop.h"
#include "ui/main_window.h"
#include "ui/program.h"
#include "usbkey/usb_device_guid.h"

namespace lanxiu {

QString ResolveAddress(const QString& setting, const QString& programDirectory) {
    const QUrl url(setting);
    if (!url.scheme().isEmpty()) return setting;
    return QUrl::fromLocalFile(QDir(programDirectory).filePath(setting)).toString();
}

QString HomePageAddress(const Program& program) {
    return ResolveAddress(QStringLiteral(LANXIU_HOME_PAGE_ADDRESS), program.programDirectory);
}

QString BannerLinkAddress(const Program& program) {
    return ResolveAddress(QStringLiteral(LANXIU_BANNER_LINK_ADDRESS), program.programDirectory);
}

void InitMainWindow(Program& program) {
    MainWindow& w = *program.mainWindow;
    // The view starts loading; nothing waits for it.
    w.首页超文本浏览框->setUrl(QUrl(HomePageAddress(program)));
    w.加密文件夹->setEnabled(false);
    w.恢复文件夹->setEnabled(false);
    if (program.usbDeviceInterfaceGuid != nullptr)
        FillUsbDeviceInterfaceGuid(*program.usbDeviceInterfaceGuid);
}

void ShowFilePage(Program& program) {
    program.mainWindow->主选项1窗口->setVisible(true);
    program.mainWindow->主选项2窗口->setVisible(false);
}

void ShowFolderPage(Program& program) {
    program.mainWindow->主选项2窗口->setVisible(true);
    program.mainWindow->主选项1窗口->setVisible(false);
}

void MinimiseMainWindow(Program& program) { program.mainWindow->showMinimized(); }

void CloseMainWindow(Program& program) {
    // The window deletes itself once this handler has returned, and with it the
    // event loop ends; nothing is asked and nothing is saved.
    program.mainWindow->setAttribute(Qt::WA_DeleteOnClose);
    program.mainWindow->close();
}

void OpenBannerLink(Program& program) { program.desktop.OpenUrl(BannerLinkAddress(program)); }

}  // namespace lanxiu
