#include "ui/frame_commands.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include "build_settings.h"
#include "ui/main_window.h"
#include "ui/program.h"

namespace lanxiu {
namespace {

bool IsShippedPage(const QString& setting) {
    return setting.isEmpty() || setting == QLatin1String(kShippedPageName);
}

// The shipped page beside the program, when it is there.
bool HasShippedPage(const QString& programDirectory) {
    return QFileInfo(QDir(programDirectory).filePath(QLatin1String(kShippedPageName))).isFile();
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

bool BannerNeedsSparePage(const Program& program) {
    return IsShippedPage(QStringLiteral(LANXIU_BANNER_LINK_ADDRESS)) &&
           !HasShippedPage(program.programDirectory);
}

}  // namespace lanxiu
