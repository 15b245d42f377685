#pragma once
#include <QStringList>

class QApplication;

namespace lanxiu {

struct Program;

// Keeps the toolkit's start-up reports off standard error: the web view's engine
// describes its graphics set-up and its Chromium switches there at every start, some
// twenty lines that mean nothing to a user and bury the program's own warnings. Left
// alone where the user set QT_LOGGING_RULES or QT_LOGGING_CONF, who asks for them.
// Warnings and errors of every category still get through.
void QuietToolkitReports();

// The default GUI font, and Qt's own texts (dialogs, message boxes, context menus, the
// web view's error pages) in Chinese.
void PrepareToolkit(QApplication& app);

// Creates the main window, wires its events, runs its creation handler, shows it
// and runs the event loop until the window has been destroyed. Returns the exit status.
// paths open in it as the command line's (app/opened_paths.h).
int RunProgram(Program& program, const QStringList& paths = {});

// A later start of the program handed over: the main window comes to the front, no
// longer minimised, with a modal window that it shows (the login window, a dialog) on
// top. False when there is no main window (the program is ending).
bool BringToFront(Program& program);

}  // namespace lanxiu
