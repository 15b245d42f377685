#pragma once
// What every command works with: the windows, the desktop behind the dialogs and
// the shell, and the program's directory.
#include <QString>

namespace lanxiu {

class Desktop;
class MainWindow;

struct Program {
    Desktop& desktop;
    // The directory that holds the program file, without a trailing separator.
    QString programDirectory;
    MainWindow* mainWindow = nullptr;
};

// An address setting as the web view and the browser take it: one with a scheme is
// used as it is; a bare file name means a page shipped beside the program.
QString ResolveAddress(const QString& setting, const QString& programDirectory);

// The build settings of the two addresses.
QString HomePageAddress(const Program& program);
QString BannerLinkAddress(const Program& program);

}  // namespace lanxiu
