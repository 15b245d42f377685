#include "app/frame_commands.h"

#include <QDir>
#include <QFile>
#include <QUrl>
#include <span>

#include "fileio/whole_file.h"
#include "platform/desktop.h"
#include "ui/frame_commands.h"
#include "ui/main_window.h"
#include "ui/program.h"
#include "ui/web_view.h"
#include "usbkey/usb_device_guid.h"

namespace lanxiu {
namespace {

// Writes the built-in page into directory for the browser, replacing an older copy so that
// it is always this program's page.
void WriteSparePage(const QString& directory) {
    QFile builtIn(QStringLiteral(":/assets/home.html"));
    if (!builtIn.open(QIODevice::ReadOnly) || !QDir().mkpath(directory)) return;
    const QByteArray page = builtIn.readAll();
    const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(page.constData()),
                                 std::size_t(page.size()));
    // On failure the browser says that the page is missing; nothing else depends on it.
    static_cast<void>(WriteWholeFile(
        NativePath(QDir(directory).filePath(QLatin1String(kShippedPageName))), bytes));
}

}  // namespace

void InitMainWindow(Program& program) {
    MainWindow& w = *program.mainWindow;
    // The view starts loading; nothing waits for it.
    w.首页超文本浏览框->setUrl(QUrl(HomePageAddress(program)));
    w.加密文件夹->setEnabled(false);
    w.恢复文件夹->setEnabled(false);
    if (program.usbDeviceInterfaceGuid != nullptr)
        FillUsbDeviceInterfaceGuid(*program.usbDeviceInterfaceGuid);
}

void OpenBannerLink(Program& program) {
    if (BannerNeedsSparePage(program)) WriteSparePage(program.settingsDirectory);
    program.desktop.OpenUrl(BannerLinkAddress(program));
}

}  // namespace lanxiu
