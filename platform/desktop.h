#pragma once
// What the windows ask of the desktop: dialogs, the file browser, the web browser,
// processes, message boxes, and the folders that the folder lock renames. The program
// uses the Qt backend; tests use the scripted fake, so no test ever opens a real dialog
// or starts a real program.
#include <QString>
#include <QStringList>
#include <optional>

#include "platform/folder_system.h"

class QWidget;

namespace lanxiu {

class Desktop {
public:
    enum class Icon { Information, Warning, Stop };

    virtual ~Desktop() = default;

    // Modal file dialogs; nullopt when the user cancelled. The open dialog gives the
    // chosen paths (one or more: several may be chosen at once); the save dialog the
    // confirmed path, and it asks before it replaces an existing file.
    virtual std::optional<QStringList> OpenFilesDialog(QWidget* owner, const QString& title,
                                                       const QString& fileName) = 0;
    virtual std::optional<QString> SaveFileDialog(QWidget* owner, const QString& title,
                                                  const QString& fileName) = 0;
    // Folder picker, showing folder first where one is given; nullopt when cancelled.
    virtual std::optional<QString> BrowseForFolder(QWidget* owner, const QString& title,
                                                   const QString& folder = QString()) = 0;

    // Shows a folder in the system file browser, the path passed on as one argument
    // (never inside a command line). The outcome is not reported.
    virtual void OpenFolder(const QString& path) = 0;
    // Opens a web address in the default web browser. The outcome is not reported.
    virtual void OpenUrl(const QString& address) = 0;
    // Starts a program with its arguments and does not wait for it.
    virtual void StartProcess(const QString& program, const QStringList& arguments) = 0;
    // details, where given, can be read under the text (a list that may be long).
    virtual void ShowMessage(QWidget* owner, const QString& text, Icon icon,
                             const QString& details = QString()) = 0;
    // A question with two answers: true for yes. no is the safe one: it is also what Esc
    // and closing the question answer.
    virtual bool Ask(QWidget* owner, const QString& text, const QString& yes,
                     const QString& no) = 0;
    // A question with several answers: the index of the one chosen, or nullopt when the
    // user answered none (Esc, closing the question), which is the safe answer.
    virtual std::optional<int> Choose(QWidget* owner, const QString& text,
                                      const QStringList& answers) = 0;

    // The file system as the folder lock examines and renames it.
    virtual FolderSystem& folders() = 0;
};

}  // namespace lanxiu
