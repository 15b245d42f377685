#pragma once
// The paths that the program is handed to open: on its command line (the file manager's
// entry passes the chosen files so), or from a later start through the hand-over. They
// open as a drop does.
#include <QString>
#include <QStringList>

namespace lanxiu {

struct Program;

// What the command line asks for.
struct CommandLine {
    enum class Action {
        Open,                   // the window, with paths (perhaps none)
        Help,                   // the usage text, and nothing else
        Refuse,                 // an option that the program does not know
        AddExplorerEntries,     // Windows: the Explorer entries of the portable program
        RemoveExplorerEntries,  // ... and taken away again
    };
    Action action = Action::Open;
    // Absolute and cleaned, in the system's separators: a relative path is read against
    // the working folder of the start that was given it.
    QStringList paths;
    QString refused;  // the option refused
};

// Reads the arguments after the program's name. "--" ends the options: what follows is
// a path even where it begins with "-".
CommandLine ReadCommandLine(const QStringList& arguments, const QString& workingFolder);

// What `lanxiu --help` prints, and a refused option before it.
QString UsageText();

// One file fills the file page's file box; one folder fills the folder page's path box
// and has its state checked; several paths (or a folder among several) are the file
// page's batch. The page that takes them is shown. False, and nothing changes, while a
// command holds the window or a dialog is open: the paths would land in the middle of it.
bool OpenPaths(Program& program, const QStringList& paths);

// Paths that a start brought (its own, or a later start's handed over): as OpenPaths,
// but what arrives within kGatherWindow of the last arrival joins it, so that the files
// that the file browser starts the program with one at a time (one start each) make one
// batch.
inline constexpr int kGatherWindow = 1500;
bool OpenArrivingPaths(Program& program, const QStringList& paths);

// OpenArrivingPaths now, or, while the window is held or a dialog is open (the login
// window at start), as soon as it is free again.
void OpenArrivingPathsWhenFree(Program& program, const QStringList& paths);

}  // namespace lanxiu
