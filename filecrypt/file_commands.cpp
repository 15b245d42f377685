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

// The batch that the file box shows, if it still shows one.
std::optional<QStringList> ActiveBatch(const Program& program) {
    if (program.fileBatch.isEmpty() ||
        program.mainWindow->文件名编辑框->text() != BatchCaption(program.fileBatch))
        return std::nullopt;
    return program.fileBatch;
}

// The answers to a name that is taken, in the order of the question's buttons.
constexpr TakenName kTakenAnswers[] = {TakenName::Replace, TakenName::Skip, TakenName::KeepBoth};

// How many failures the message itself names, so that a screen reader speaks them; all of
// them are in its list.
constexpr int kFailuresNamed = 5;

// Every file of the batch under the one password: one folder choice in place of one save
// dialog a file, one question for the names that are taken, one progress, one summary.
void RunFileBatch(Program& program, BackgroundWork& work, const QStringList& paths,
                  const Secret& password, bool encrypt) {
    MainWindow& w = *program.mainWindow;
    const QString resultFolder = MadeResultFolder(encrypt ? EncryptedDir(program) : DecryptedDir(program));
    const std::optional<QString> folder = program.desktop.BrowseForFolder(
        &w,
        encrypt ? QStringLiteral("请选择保存加密文件的文件夹：")
                : QStringLiteral("请选择保存解密文件的文件夹："),
        resultFolder);
    if (!folder) return;
    BatchRequest request;
    request.direction = encrypt ? BatchDirection::Encrypt : BatchDirection::Decrypt;
    for (const QString& path : paths) request.inputs.push_back(NativePath(path));
    request.outputFolder = NativePath(*folder);
    request.recurse = true;
    const std::string_view working =
        encrypt ? status_text::kEncryptWorking : status_text::kDecryptWorking;
    ShowStatus(w.状态栏, working);
    // The plan reads the folders' trees and looks at every output's name: on a large tree
    // or a network share that takes a while, during which the window stays live.
    std::optional<BatchPlan> planned;
    try {
        planned = work.Run(working, std::optional<BatchPlan>(),
                           [&](WorkProgress&) { return std::optional<BatchPlan>(PlanBatch(request)); });
    } catch (const std::bad_alloc&) {
        planned.reset();
    }
    if (!planned) return SetStatus(w.状态栏, encrypt ? status_text::EncryptText(kNoThread)
                                                     : status_text::DecryptText(kNoThread));
    if (work.CloseRequested()) return;
    const BatchPlan& plan = *planned;
    TakenName policy = TakenName::Skip;
    if (AnyNameTaken(plan)) {
        const std::optional<int> answer = program.desktop.Choose(
            &w, QStringLiteral("所选文件夹中已有同名的文件。对这些文件："),
            {QStringLiteral("替换"), QStringLiteral("跳过"), QStringLiteral("都保留（另起新名）")});
        if (!answer)
            return SetStatus(w.状态栏, encrypt ? status_text::kEncryptCancelled
                                               : status_text::kDecryptCancelled);
        policy = kTakenAnswers[*answer];
    }
    BatchResult unstarted;
    for (const BatchItem& item : plan.items)
        unstarted.files.push_back({item.input, item.output, kNoThread});
    unstarted.failed = unstarted.files.size();
    const BatchResult result = work.Run(working, unstarted, [&](WorkProgress& progress) {
        try {
            return RunBatch(plan, password.text(), policy, &progress);
        } catch (const std::bad_alloc&) {
            return unstarted;  // no memory for the batch's own lists: nothing is started
        }
    });
    const QString summary = QString::fromStdString(
        status_text::BatchSummaryText(encrypt, result.done, result.failed, result.undone));
    if (result.failed == 0) return SetStatus(w.状态栏, summary.toStdString());
    // The message that names the failures says the summary first: the status line takes
    // it without telling, so that a screen reader speaks it once, with the failures, and
    // at once (told twice, the status line's would come after the message).
    SetStatusSilently(w.状态栏, summary.toStdString());
    QStringList named, listed;
    for (const BatchFileResult& file : result.files) {
        if (file.outcome == FileOutcome::Done || file.outcome == FileOutcome::Cancelled) continue;
        const std::string_view reason =
            encrypt ? status_text::EncryptText(file.outcome) : status_text::DecryptText(file.outcome);
        const QString line = QtPath(file.input) + QStringLiteral("：") +
                             QString::fromUtf8(reason.data(), static_cast<qsizetype>(reason.size()));
        if (named.size() < kFailuresNamed) named.append(line);
        listed.append(line);
    }
    QString text = summary + QStringLiteral("\n\n") + named.join(QLatin1Char('\n'));
    if (listed.size() > named.size())
        text += QStringLiteral("\n……另有 %1 个，见详细信息。").arg(listed.size() - named.size());
    program.desktop.ShowMessage(&w, text, Desktop::Icon::Warning, listed.join(QLatin1Char('\n')));
}

}  // namespace

QString BatchCaption(const QStringList& paths) {
    // A box line of many thousands of characters helps nobody (and the box would cut
    // it): past this length, the first paths and the count of all.
    constexpr qsizetype kLongestCaption = 1000;
    QString caption;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        const QString quoted = QLatin1Char('"') + paths[i] + QLatin1Char('"');
        if (i > 0 && caption.size() + quoted.size() > kLongestCaption)
            return caption + QStringLiteral(" …（共 %1 项）").arg(paths.size());
        if (i > 0) caption += QLatin1Char(' ');
        caption += quoted;
    }
    return caption;
}

void TakeFileBatch(Program& program, const QStringList& paths) {
    if (paths.isEmpty()) return;
    MainWindow& w = *program.mainWindow;
    if (paths.size() == 1 && QFileInfo(paths.constFirst()).isFile())
        return TakeDroppedFile(program, paths.constFirst());
    program.fileBatch = paths;
    w.文件名编辑框->SetContent(BatchCaption(paths));
}

void ProposeOutputPath(Program& program, const QString& folderPart) {
    MainWindow& w = *program.mainWindow;
    const QString chosen = w.通用对话框1.fileName();
    const QString name = QtPath(ResultName(NativePath(chosen)));
    w.通用对话框2.setFileName(program.resultDirectory + folderPart + name);
}

void BrowseFile(Program& program) {
    MainWindow& w = *program.mainWindow;
    if (!w.通用对话框1.Show(program.desktop, &w)) return;
    // Several files chosen at once make a batch; one is the page's file.
    if (w.通用对话框1.fileNames().size() > 1) return TakeFileBatch(program, w.通用对话框1.fileNames());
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
    if (const std::optional<QStringList> batch = ActiveBatch(program))
        return RunFileBatch(program, work, *batch, password, true);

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
    if (const std::optional<QStringList> batch = ActiveBatch(program))
        return RunFileBatch(program, work, *batch, password, false);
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
