#pragma once
// What every command works with: the windows, the desktop behind the dialogs and
// the shell, the program's directory and the places where the program writes.
#include <QString>
#include <QStringList>

#include "runtime/types.h"

class QLineEdit;
class QWidget;

namespace lanxiu {

class Desktop;
class DeviceSetup;
class MainWindow;
struct Program;

// Binds the wiring table's rows of a window that a command opens (the table lives in
// app/, above the windows and commands).
using EventBinder = void (*)(QWidget* window, Program& program);
// Whether the text of box is the program password, checked with the busy pointer.
using PasswordCheck = bool (*)(Program& program, const QLineEdit* box);

struct Program {
    Desktop& desktop;
    // The directory that holds the program file, without a trailing separator.
    QString programDirectory;
    // Where the settings file is read and written, and the folder that holds the result
    // folders 已加密文件 and 已解密文件. Both are the program's directory unless start-up
    // finds that it cannot be written (an installed program), when they are the user's
    // own places (app/writable_places.h).
    QString settingsDirectory = programDirectory;
    QString resultDirectory = programDirectory;
    // Whether the program has seen a settings file: there at start, or stored since. From
    // then on a missing file is damage, and matches no password.
    bool settingsFileSeen = false;
    MainWindow* mainWindow = nullptr;
    // The files (and folders, whose files all count) that the file page works on as one
    // batch, while its file box shows them as BatchCaption gives them.
    QStringList fileBatch = {};
    // The program-wide GUID buffer slot, owned by the start-up code that releases it.
    ByteBuffer** usbDeviceInterfaceGuid = nullptr;
    // The device setup that USB discovery walks: the system's in the program, a fake in tests.
    DeviceSetup* deviceSetup = nullptr;
    // Connects the events of a window opened later, as start-up does for MainWindow.
    EventBinder bindEvents = nullptr;
    // The program password's check, which the folder page's unlock asks of the password
    // commands without knowing them. Unset, no text matches.
    PasswordCheck programPasswordMatches = nullptr;
    // The modal windows while they are open (each opening makes fresh ones).
    QWidget* loginWindow = nullptr;
    QWidget* setPasswordWindow = nullptr;
};

}  // namespace lanxiu
