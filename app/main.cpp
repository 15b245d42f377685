#include <QApplication>
#include <QDir>
#include <QStandardPaths>
#include <cstdlib>

#include "app/program_state.h"
#include "build_settings.h"
#if LANXIU_ONE_INSTANCE
#include "app/single_instance.h"
#endif
#include "app/startup.h"
#include "app/writable_places.h"
#include "fileio/temporary_names.h"
#include "platform/device_setup.h"
#include "platform/dialog_history.h"
#include "platform/process_hygiene.h"
#include "platform/qt/qt_desktop.h"
#include "ui/program.h"

int main(int argc, char** argv) {
    std::atexit(lanxiu::ReleaseProgramState);
    // Typed passwords and users' plain content pass through this process: no core file
    // may keep them.
    lanxiu::DisableCoreDumps();
    // A file being restored under a temporary name (where the file system has no unnamed
    // files) is removed however the program ends, short of being killed outright.
    lanxiu::RemoveTemporaryNamesAtEnd();
    // Start-up and shutdown leave nothing of the toolkit's on disk, not even compiled
    // shaders. (What the program itself writes is chosen below: app/writable_places.h.)
    QCoreApplication::setAttribute(Qt::AA_DisableShaderDiskCache);
    // The name of the user's own folders (the settings of an installed program), whatever
    // the program file is called.
    QCoreApplication::setApplicationName(QStringLiteral("lanxiu"));
    lanxiu::QuietToolkitReports();
    QApplication app(argc, argv);
    // The dialogs' history would tell where decrypted files went.
    lanxiu::KeepNoDialogHistory();
    lanxiu::PrepareToolkit(app);
    lanxiu::QtDesktop desktop;
    const auto deviceSetup = lanxiu::MakeSystemDeviceSetup();
    // Every path that the program shows or proposes is built on these, so they carry the
    // system's own separators (Qt's own use '/' on Windows too).
    lanxiu::Program program{desktop,
                            QDir::toNativeSeparators(QCoreApplication::applicationDirPath())};
    program.deviceSetup = deviceSetup.get();
    lanxiu::PlaceWritableFiles(program,
                               QStandardPaths::writableLocation(QStandardPaths::AppDataLocation),
                               QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
#if LANXIU_ONE_INSTANCE
    // One running program per settings folder and user: a later start brings the
    // running one to the front and ends.
    lanxiu::SingleInstance instance(lanxiu::InstancePlaceFor(program.settingsDirectory),
                                    [&program] { return lanxiu::BringToFront(program); });
    if (!instance.Claim()) return 0;
#endif
    return lanxiu::RunProgram(program);
}
