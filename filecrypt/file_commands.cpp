#include "filecrypt/file_commands.h"

#include <QDir>
#include <QFileInfo>

#include "filecrypt/batch.h"
#include "filecrypt/file_flow.h"
#include "filecrypt/status_texts.h"
#include "fileio/whole_file.h"
#include "platform/desktop.h"
#include "ui/background_work.h"
#include "ui/command_helpers.h"
#include "ui/main_window.h"
#include "ui/program.h"
#include "ui/result_folders.h"

namespace lanxiu {
namespace {

// Work for which the system has no thread ends as when the flow's own helper threads
// cannot start: the machine is out of resources.
constexpr FileOutcome kNoThread = FileOutcome::OutOfMemory;

// The folder exists from the moment that a save dialog is about to open in it or a
// folder button shows it, never before.
QString MadeResultFolder(const QString& path) {
    QDir().mkpath(path);
    return path;
}

// Shows the save dialog, first creating the result folder that its proposal points into.
bool ConfirmOutput(Program& program, const QString& resultFolder) {
    MainWindow& w = *program.mainWindow;
    MadeResultFolder(resultFolder);
    return w.通用对话框2.Show(program.desktop, &w);
}

}  // namespace

void ProposeOutputPath(Program& program, const QString& folderPart) {
    MainWindow& w = *program.mainWindow;
    const QString chosen = w.通用对话框1.fileName();
    const QString name = QtPath(ResultName(NativePath(chosen)));
    w.通用对话框2.setFileName(program.resultDirectory + folderPart + name);
}

void BrowseFile(Program& program) {
    MainWindow& w = *program.mainWindow;
    if (!w.通用对话框1.Show(program.desktop, &w)) return;
    w.文件名编辑框->SetContent(w.通用对话框1.fileName());
}

void TakeDroppedFile(Program& program, const QString& path) {
    MainWindow& w = *program.mainWindow;
    w.通用对话框1.setFileName(path);
    w.文件名编辑框->SetContent(path);
}

void EncryptFile(Program& program) {
    MainWindow& w = *program.mainWindow;
    BackgroundWork work(w, w.状态栏);
    if (work.Refused()) return;
    const std::optional<Secret> typed = PasswordOf(w.密码编辑框);
    const std::optional<Secret> confirmed = PasswordOf(w.密码编辑框1);
    if (!typed || !confirmed)
        return SetStatus(w.状态栏, status_text::kEncryptPasswordUnrepresentable);
    const Secret& password = *typed;
    if (password.empty()) return SetStatus(w.状态栏, status_text::kEncryptPasswordEmpty);
    if (password.text() != confirmed->text())
        return SetStatus(w.状态栏, status_text::kEncryptPasswordsDiffer);

    ProposeOutputPath(program, EncryptedFolderPart());
    ShowStatus(w.状态栏, status_text::kEncryptWorking);
    const std::filesystem::path input = NativePath(w.文件名编辑框->text());
    if (const FileOutcome checked = CheckPlainInput(input); checked != FileOutcome::Done)
        return SetStatus(w.状态栏, status_text::EncryptText(checked));
    if (!ConfirmOutput(program, EncryptedDir(program))) return;
    const std::filesystem::path output = NativePath(w.通用对话框2.fileName());

    const FileOutcome outcome =
        work.Run(status_text::kEncryptWorking, kNoThread, [&](WorkProgress& progress) {
            return EncryptToContainer(input, output, password.text(), OutputRule::RefuseInput,
                                      &progress);
        });
    SetStatus(w.状态栏, status_text::EncryptText(outcome));
}

void DecryptFile(Program& program) {
    MainWindow& w = *program.mainWindow;
    BackgroundWork work(w, w.状态栏);
    if (work.Refused()) return;
    ProposeOutputPath(program, DecryptedFolderPart());
    const std::optional<Secret> typed = PasswordOf(w.密码编辑框);
    if (!typed) return SetStatus(w.状态栏, status_text::kDecryptPasswordUnrepresentable);
    const Secret& password = *typed;
    ShowStatus(w.状态栏, status_text::kDecryptWorking);
    const std::filesystem::path input = NativePath(w.文件名编辑框->text());
    // The content is deciphered, while the container is checked, into an unnamed file on
    // the file system of the result folder, where the save dialog proposes to put it:
    // there it only needs a name once the user has chosen one. Nothing of it stays in
    // memory, so a file of any size can be decrypted.
    const QString folder = DecryptedDir(program);
    const bool folderExisted = QFileInfo::exists(folder);
    HeldFile held;
    FileOutcome outcome =
        work.Run(status_text::kDecryptWorking, kNoThread, [&](WorkProgress& progress) {
            return DecipherToHeldFile(input, password.text(), NativePath(folder), held, &progress);
        });
    if (outcome != FileOutcome::Done) {
        // The result folder is made for the save dialog, which this decrypt never reaches.
        if (!folderExisted) QDir().rmdir(folder);
        return SetStatus(w.状态栏, status_text::DecryptText(outcome));
    }
    // Nothing is written yet: a window that is closing asks for no output.
    if (work.CloseRequested()) return;
    if (!ConfirmOutput(program, DecryptedDir(program))) return;

    const std::filesystem::path output = NativePath(w.通用对话框2.fileName());
    // The page may replace the container with its own content: it was read in full.
    outcome = work.Continue(status_text::kDecryptWorking, kNoThread, [&](WorkProgress& progress) {
        return PlaceRestoredFile(held, input, output, OutputRule::MayReplaceInput, &progress);
    });
    SetStatus(w.状态栏, status_text::DecryptText(outcome));
}

void OpenEncryptedDir(Program& program) {
    program.desktop.OpenFolder(MadeResultFolder(EncryptedDir(program)));
}

void OpenDecryptedDir(Program& program) {
    program.desktop.OpenFolder(MadeResultFolder(DecryptedDir(program)));
}

}  // namespace lanxiu
