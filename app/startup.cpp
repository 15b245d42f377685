#include "app/startup.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QLoggingCategory>
#include <QTimer>
#include <QTranslator>
#include <memory>

#include "app/opened_paths.h"
#include "app/program_state.h"
#include "app/view_choice.h"
#include "app/wiring.h"
#include "platform/device_setup.h"
#include "ui/controls.h"
#include "ui/main_window.h"
#include "ui/program.h"

namespace lanxiu {

void QuietToolkitReports() {
    if (!qEnvironmentVariableIsEmpty("QT_LOGGING_RULES") ||
        !qEnvironmentVariableIsEmpty("QT_LOGGING_CONF"))
        return;
    // Chromium's own log is off unless --enable-logging is among QTWEBENGINE_CHROMIUM_FLAGS;
    // what remains is QtWebEngine's report of its context, at the info level.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
}

void PrepareToolkit(QApplication& app) {
    QApplication::setFont(DefaultGuiFont());
    // The interface is Chinese whatever the system's language. The web view takes its
    // own texts (error pages, its context menu) from the default locale when it starts,
    // which is later than this: from qtwebengine_locales/zh-CN.pak.
    QLocale::setDefault(
        QLocale(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China));
    const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (const char* name : {"qtbase_zh_CN", "qtwebengine_zh_CN"}) {
        auto* translator = new QTranslator(&app);
        if (translator->load(QString::fromLatin1(name), dir))
            QApplication::installTranslator(translator);
        else
            delete translator;
    }
}

bool BringToFront(Program& program) {
    QWidget* window = program.mainWindow;
    if (window == nullptr) return false;
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != window) {
        modal->raise();
        modal->activateWindow();
    }
    return true;
}

int RunProgram(Program& program, const QStringList& paths) {
    LinkCommands(program);
    if (program.usbDeviceInterfaceGuid == nullptr)
        program.usbDeviceInterfaceGuid = &UsbDeviceInterfaceGuidSlot();
    std::unique_ptr<DeviceSetup> systemDeviceSetup;
    if (program.deviceSetup == nullptr) {
        systemDeviceSetup = MakeSystemDeviceSetup();
        program.deviceSetup = systemDeviceSetup.get();
    }
    // The home page's view is chosen here, once; the commands never learn which it is.
    auto* window = new MainWindow(program.desktop, ChooseEnginePlugin(program));
    // Every way of closing the window (Alt+F4, the window list, the end of the desktop
    // session) deletes it as its close picture does, and so ends the program.
    window->setAttribute(Qt::WA_DeleteOnClose);
    program.mainWindow = window;
    // The loop serves until the main window is gone, whatever else is open.
    QApplication::setQuitOnLastWindowClosed(false);
    QObject::connect(window, &QObject::destroyed, [&program] {
        program.mainWindow = nullptr;
        QCoreApplication::exit(0);
    });
    ConnectEvents(window, program);
    RunCreatedHandler(window, program);
    window->show();
    QTimer::singleShot(0, window, [&program, paths] { OpenArrivingPathsWhenFree(program, paths); });
    const int status = QApplication::exec();
    // The backend made here ends here; leave no pointer to it behind.
    if (systemDeviceSetup) program.deviceSetup = nullptr;
    return status;
}

}  // namespace lanxiu
