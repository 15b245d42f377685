#include "ui/frame_commands.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <span>

#include "build_settings.h"
#include "fileio/whole_file.h"
#include "platform/desktop.h"
#include "ui/main_window.h"
#include "ui/program.h"
#include "ui/web_view.h"
#include "usbkey/usb_device_guid.h"

namespace lanxiu {
namespace {

bool IsShippedPage(const QString& setting) {
    return setting.isEmpty() || setting == QLatin1String(kShippedPageName);
}

// The shipped page beside the program, when it is there.
bool HasShippedPage(const QString& programDirectory) {
    return QFileInfo(QDir(programDirectory).filePath(QLatin1String(kShippedPageName))).isFile();
}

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

QString ResolveAddress(const QString& setting, const QString& programDirectory) {
    const QUrl url(setting);
    if (!url.scheme().isEmpty()) return setting;
    return QUrl::fromLocalFile(QDir(programDirectory).filePath(setting)).toString();
}

QString ResolveHomePage(const QString& setting, const QString& programDirectory) {
    if (IsShippedPage(setting)) return QString::fromLatin1(kBuiltInHomePage);
    return ResolveAddress(setting, programDirectory);
}

QString ResolveBannerLink(const QString& setting, const QString& programDirectory,
                          const QString& spareDirectory) {
    if (!IsShippedPage(setting)) return ResolveAddress(setting, programDirectory);
    const QString beside = HasShippedPage(programDirectory) ? programDirectory : spareDirectory;
    return ResolveAddress(QLatin1String(kShippedPageName), beside);
}

QString HomePageAddress(const Program& program) {
    return ResolveHomePage(QStringLiteral(LANXIU_HOME_PAGE_ADDRESS), program.programDirectory);
}

QString BannerLinkAddress(const Program& program) {
    return ResolveBannerLink(QStringLiteral(LANXIU_BANNER_LINK_ADDRESS), program.programDirectory,
                             program.settingsDirectory);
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

void OpenBannerLink(Program& program) {
    if (IsShippedPage(QStringLiteral(LANXIU_BANNER_LINK_ADDRESS)) &&
        !HasShippedPage(program.programDirectory))
        WriteSparePage(program.settingsDirectory);
    program.desktop.OpenUrl(BannerLinkAddress(program));
}

}  // namespace lanxiu
