#include <QApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTimer>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "app/opened_paths.h"
#include "platform/command_line.h"
#include "platform/explorer_entries.h"
#include "platform/native_files.h"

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
#include "ui/main_window.h"
#include "ui/program.h"

namespace {

// What the command line asks beside the window; the exit status where the start ends
// here.
std::optional<int> ActOnCommandLine(const lanxiu::CommandLine& line) {
    using Action = lanxiu::CommandLine::Action;
    switch (line.action) {
    case Action::Open: return std::nullopt;
    case Action::Help: lanxiu::TellStarter(lanxiu::UsageText().toStdString(), false); return 0;
    case Action::Refuse:
        lanxiu::TellStarter(
            (QStringLiteral("lanxiu：不认识的选项 %1\n\n").arg(line.refused) + lanxiu::UsageText())
                .toStdString(),
            true);
        return 2;
    case Action::AddExplorerEntries:
    case Action::RemoveExplorerEntries: {
        const lanxiu::EntriesChange change =
            line.action == Action::AddExplorerEntries
                ? lanxiu::AddExplorerEntries(
                      lanxiu::NativePath(QDir::toNativeSeparators(QCoreApplication::applicationFilePath())))
                : lanxiu::RemoveExplorerEntries();
        const char* said = change == lanxiu::EntriesChange::Done ? "已完成。\n"
                           : change == lanxiu::EntriesChange::Failed
                               ? "未能修改右键菜单。\n"
                               : "只在 Windows 上有右键菜单项；Linux 上由桌面文件提供“打开方式”。\n";
        lanxiu::TellStarter(said, change != lanxiu::EntriesChange::Done);
        return change == lanxiu::EntriesChange::Done ? 0 : 1;
    }
    }
    return std::nullopt;
}

}  // namespace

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
    // The usage needs no display: asked for before the toolkit looks for one. (Other
    // options are read once the toolkit has taken its own out of the command line.)
    for (int i = 1; i < argc && std::string_view(argv[i]) != "--"; ++i) {
        if (std::string_view(argv[i]) == "--help" || std::string_view(argv[i]) == "-h") {
            lanxiu::TellStarter(lanxiu::UsageText().toStdString(), false);
            return 0;
        }
    }
    QApplication app(argc, argv);
    // The dialogs' history would tell where decrypted files went.
    lanxiu::KeepNoDialogHistory();
    lanxiu::PrepareToolkit(app);
    const lanxiu::CommandLine line =
        lanxiu::ReadCommandLine(QCoreApplication::arguments().mid(1), QDir::currentPath());
    if (const std::optional<int> status = ActOnCommandLine(line)) return *status;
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
    lanxiu::SingleInstance instance(
        lanxiu::InstancePlaceFor(program.settingsDirectory), [&program](const QStringList& paths) {
            if (!lanxiu::BringToFront(program)) return false;
            // After the answer has gone: the later start need not wait for the page.
            QTimer::singleShot(0, program.mainWindow, [&program, paths] {
                lanxiu::OpenArrivingPathsWhenFree(program, paths);
            });
            return true;
        });
    if (!instance.Claim(line.paths)) return 0;
#endif
    return lanxiu::RunProgram(program, line.paths);
}
