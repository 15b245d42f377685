#include "app/opened_paths.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTimer>

#include "filecrypt/file_commands.h"
#include "folderlock/folder_commands.h"
#include "ui/frame_commands.h"
#include "ui/main_window.h"
#include "ui/program.h"

namespace lanxiu {

CommandLine ReadCommandLine(const QStringList& arguments, const QString& workingFolder) {
    CommandLine read;
    bool options = true;
    const QDir working(workingFolder);
    for (const QString& argument : arguments) {
        if (options && argument == QLatin1String("--")) {
            options = false;
            continue;
        }
        if (options && argument.startsWith(QLatin1Char('-')) && argument.size() > 1) {
            if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
                read.action = CommandLine::Action::Help;
            } else if (argument == QLatin1String("--add-explorer-entries")) {
                read.action = CommandLine::Action::AddExplorerEntries;
            } else if (argument == QLatin1String("--remove-explorer-entries")) {
                read.action = CommandLine::Action::RemoveExplorerEntries;
            } else {
                read.action = CommandLine::Action::Refuse;
                read.refused = argument;
                return read;
            }
            continue;
        }
        if (argument.isEmpty()) continue;
        read.paths.append(
            QDir::toNativeSeparators(QDir::cleanPath(working.absoluteFilePath(argument))));
    }
    return read;
}

QString UsageText() {
    return QStringLiteral(
        "用法：lanxiu [文件或文件夹...]\n"
        "  打开岚岫加密的窗口。给出一个文件时，它填入文件加密页的文件名；给出一个文件夹时，\n"
        "  它填入文件夹加密页并检查其状态；给出多个文件（或文件夹）时，文件加密页对它们逐个\n"
        "  加密或解密。程序已在运行时，这些路径交给正在运行的窗口。\n"
        "\n"
        "  --help, -h                  显示本说明\n"
        "  --add-explorer-entries      （Windows，便携版）在资源管理器的右键菜单中加入“用岚岫加密”\n"
        "  --remove-explorer-entries   （Windows，便携版）把它从右键菜单中去掉\n"
        "  --                          其后的参数都是路径\n");
}

bool OpenPaths(Program& program, const QStringList& paths) {
    MainWindow* w = program.mainWindow;
    if (paths.isEmpty() || w == nullptr) return true;
    if (w->Held() || QApplication::activeModalWidget() != nullptr) return false;
    if (paths.size() == 1 && QFileInfo(paths.constFirst()).isDir()) {
        ShowFolderPage(program);
        TakeDroppedFolder(program, paths.constFirst());
        return true;
    }
    ShowFilePage(program);
    // One path that is no folder is the page's file, also where nothing is there yet:
    // the page says so as for a typed path.
    if (paths.size() == 1) TakeDroppedFile(program, paths.constFirst());
    else TakeFileBatch(program, paths);
    return true;
}

bool OpenArrivingPaths(Program& program, const QStringList& paths) {
    static QStringList gathered;
    static QElapsedTimer last;
    if (paths.isEmpty()) return true;
    if (!last.isValid() || last.elapsed() > kGatherWindow) gathered.clear();
    for (const QString& path : paths)
        if (!gathered.contains(path)) gathered.append(path);
    last.start();
    return OpenPaths(program, gathered);
}

void OpenArrivingPathsWhenFree(Program& program, const QStringList& paths) {
    if (paths.isEmpty() || program.mainWindow == nullptr) return;
    if (OpenArrivingPaths(program, paths)) return;
    // Tried again a little later; the timer goes with the window.
    QTimer::singleShot(250, program.mainWindow,
                       [&program, paths] { OpenArrivingPathsWhenFree(program, paths); });
}

}  // namespace lanxiu
