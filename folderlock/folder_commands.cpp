#include "folderlock/folder_commands.h"

#include <QDir>
#include <QString>
#include <algorithm>
#include <filesystem>
#include <optional>

#include "fileio/whole_file.h"
#include "folderlock/folder_lock.h"
#include "folderlock/folder_state.h"
#include "folderlock/folder_texts.h"
#include "folderlock/locked_folders.h"
#include "platform/desktop.h"
#include "ui/announcer.h"
#include "ui/command_helpers.h"
#include "ui/main_window.h"
#include "ui/program.h"
#include "ui/result_folders.h"

namespace lanxiu {
namespace {

// A locked folder as the list of them holds it: the path as the system writes it.
QString ListedPath(const std::filesystem::path& path) {
    return QDir::toNativeSeparators(QtPath(path));
}

// One judgement of the path box. The defaults are the result for an empty box, and the rename
// later uses this same path and these same facts.
struct Judged {
    FolderState state = FolderState::NoFolder;
    std::filesystem::path path;  // cleaned
    PathFacts facts;
};

// Whether folder is or holds the program's folder, its settings folder or a result folder.
bool HoldsProgramPlace(const Program& program, const std::filesystem::path& folder) {
    // FolderHolds climbs from the place towards the root, so /home/u is caught when the settings
    // lie in /home/u/.config/app. Renaming such a folder would change the path of a place that the
    // program uses.
    for (const QString& place : {program.programDirectory, program.settingsDirectory,
                                 EncryptedDir(program), DecryptedDir(program)}) {
        if (!place.isEmpty() && FolderHolds(folder, NativePath(place))) return true;
    }
    return false;
}

Judged Judge(Program& program) {
    Judged judged;
    const QString text = program.mainWindow->编辑框1->text();
    if (text.isEmpty()) return judged;
    judged.path = CleanFolderPath(NativePath(text));
    judged.facts = program.desktop.folders().Inspect(judged.path);
    judged.state = JudgeFolder(judged.path, judged.facts);
    // Only a Lockable result is narrowed. A folder that already carries the suffix stays Locked
    // even if it holds a program place, so it can still be unlocked.
    if (judged.state == FolderState::Lockable && HoldsProgramPlace(program, judged.path))
        judged.state = FolderState::ProgramFolder;
    return judged;
}

void WriteStatusBox(MainWindow& w, FolderState state) {
    const QString text = QString::fromUtf8(folder_text::StatusText(state));
    if (w.编辑框2->text() == text) {
        // A state judged again before a command acts: nothing new to tell, neither the
        // state nor the prompt that the content-changed handler writes again.
        const QuietAnnouncements quiet;
        return w.编辑框2->SetContent(text);
    }
    // Told before the content-changed handler writes the prompt that follows from it.
    Announce(w.编辑框2, text);
    w.编辑框2->SetContent(text);
}

// Judges the path box and shows the state, the writes in the order that the page has
// always made them (the status box last but for the states that disable both buttons).
Judged ShowState(Program& program) {
    MainWindow& w = *program.mainWindow;
    const Judged judged = Judge(program);
    switch (judged.state) {
        case FolderState::NoFolder:
            w.加密文件夹->setEnabled(false);
            w.恢复文件夹->setEnabled(false);
            WriteStatusBox(w, judged.state);
            break;
        case FolderState::Drive:
        case FolderState::ReadOnly:
        case FolderState::ProgramFolder:
            WriteStatusBox(w, judged.state);
            w.加密文件夹->setEnabled(false);
            w.恢复文件夹->setEnabled(false);
            break;
        case FolderState::Locked:
            w.恢复文件夹->setEnabled(true);
            w.加密文件夹->setEnabled(false);
            WriteStatusBox(w, judged.state);
            break;
        case FolderState::Lockable:
            w.恢复文件夹->setEnabled(false);
            w.加密文件夹->setEnabled(true);
            WriteStatusBox(w, judged.state);
            break;
    }
    return judged;
}

// The path box keeps the old path and the page shows that path's state; the failure
// goes last, so that the prompt for a still locked folder does not hide it.
void ReportRenameFailure(Program& program) {
    CheckFolderState(program);
    SetStatus(program.mainWindow->状态栏1, folder_text::kRenameFailed);
}

}  // namespace

void ChooseFolder(Program& program) {
    MainWindow& w = *program.mainWindow;
    // Cancelling clears an earlier path too, so the check then finds NoFolder and disables both
    // buttons.
    const std::optional<QString> chosen =
        program.desktop.BrowseForFolder(&w, QStringLiteral("文件夹浏览"));
    w.编辑框1->SetContent(chosen.value_or(QString()));
    CheckFolderState(program);
}

void TakeDroppedFolder(Program& program, const QString& path) {
    program.mainWindow->编辑框1->SetContent(path);
    CheckFolderState(program);
}

void CheckFolderState(Program& program) { ShowState(program); }

// Works from the displayed text, not from a FolderState; a text that matches neither constant
// leaves the password box as it was.
void FolderStatusChanged(Program& program) {
    MainWindow& w = *program.mainWindow;
    const QString status = w.编辑框2->text();
    if (status == QString::fromUtf8(folder_text::kUnlockable)) {
        w.文件夹密码框->setEnabled(true);
        SetStatus(w.状态栏1, folder_text::kEnterPassword);
    }
    if (status == QString::fromUtf8(folder_text::kLockable)) w.文件夹密码框->setEnabled(false);
}

void LockFolder(Program& program) {
    MainWindow& w = *program.mainWindow;
    const Judged judged = ShowState(program);
    if (judged.state != FolderState::Lockable) return;
    const Renamed renamed =
        LockFolderAt(program.desktop.folders(), judged.path, judged.facts.maxNameLength);
    if (renamed.outcome != RenameOutcome::Done) return ReportRenameFailure(program);

    // For the day the program is gone: the list names the folders to rename back. A list
    // that cannot be written takes nothing from the lock.
    NoteFolderLocked(NativePath(program.settingsDirectory), ListedPath(renamed.newPath));
    w.编辑框1->SetContent(QtPath(renamed.newPath));
    SetStatus(w.状态栏1, folder_text::kLockDone);
    CheckFolderState(program);
    OpenParentFolder(program);
}

void UnlockFolder(Program& program) {
    MainWindow& w = *program.mainWindow;
    const Judged judged = ShowState(program);
    if (judged.state != FolderState::Locked) return;
    if (program.programPasswordMatches == nullptr ||
        !program.programPasswordMatches(program, w.文件夹密码框))
        return SetStatus(w.状态栏1, folder_text::kWrongPassword);
    const Renamed renamed = UnlockFolderAt(program.desktop.folders(), judged.path);
    if (renamed.outcome != RenameOutcome::Done) return ReportRenameFailure(program);

    NoteFolderUnlocked(NativePath(program.settingsDirectory), ListedPath(judged.path));
    w.编辑框1->SetContent(QtPath(renamed.newPath));
    SetStatus(w.状态栏1, folder_text::kUnlockDone);
    CheckFolderState(program);
    // The program password must not linger in a box that the user can no longer reach.
    if (!w.文件夹密码框->isEnabled()) w.文件夹密码框->SetContent(QString());
    OpenParentFolder(program);
}

void OpenParentFolder(Program& program) {
    const QString path = program.mainWindow->编辑框1->text();
    // The separator is kept: /home/u/docs gives /home/u/, and /docs gives / rather than an empty
    // path.
    const qsizetype last = LastSeparator(path);
    if (last < 0) return;
    program.desktop.OpenFolder(path.left(last + 1));
}

}  // namespace lanxiu
