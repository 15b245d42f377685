#include "filecrypt/file_commands.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <new>

#include "filecrypt/container.h"
#include "filecrypt/file_io.h"
#include "filecrypt/status_texts.h"
#include "platform/desktop.h"
#include "platform/text.h"
#include "runtime/data_protection.h"
#include "ui/main_window.h"
#include "ui/program.h"

namespace lanxiu {
namespace {

const QString kEncryptedName = QStringLiteral("已加密文件");
const QString kDecryptedName = QStringLiteral("已解密文件");

// Windows accepts "/" beside "\"; elsewhere "/" alone separates.
qsizetype LastSeparator(const QString& path) {
#ifdef Q_OS_WIN
    return std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
#else
    return path.lastIndexOf(QLatin1Char('/'));
#endif
}

QString FolderPart(const QString& name) { return QDir::separator() + name + QDir::separator(); }

// The folder exists from the moment a command needs it, so that the save dialog
// opens in it and the folder buttons show something.
QString ResultFolder(const Program& program, const QString& name) {
    const QString path = program.programDirectory + QDir::separator() + name;
    QDir().mkpath(path);
    return path;
}

std::filesystem::path NativePath(const QString& path) {
    return std::filesystem::path(path.toStdU16String());
}

void SetStatus(MainWindow& w, std::string_view text) {
    w.状态栏->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

// Shows a status text at once: the long work that follows gives the event loop no
// chance to paint it.
void ShowStatus(MainWindow& w, std::string_view text) {
    SetStatus(w, text);
    w.状态栏->repaint();
}

// The busy pointer for as long as the command works.
class BusyCursor {
public:
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

// A password's bytes, wiped when the command ends on whatever path it takes.
class PasswordBytes {
public:
    explicit PasswordBytes(const EditBox* box) : bytes_(EncodeGbk(box->text())) {}
    ~PasswordBytes() { ClearSecret(bytes_); }
    PasswordBytes(const PasswordBytes&) = delete;
    PasswordBytes& operator=(const PasswordBytes&) = delete;
    const Text& get() const { return bytes_; }

private:
    Text bytes_;
};

bool SameFile(const QString& a, const QString& b) {
    const QFileInfo fa(a), fb(b);
    return fa.exists() && fb.exists() && fa.canonicalFilePath() == fb.canonicalFilePath();
}

}  // namespace

QString EncryptedFolderPart() { return FolderPart(kEncryptedName); }
QString DecryptedFolderPart() { return FolderPart(kDecryptedName); }

void ProposeOutputPath(Program& program, const QString& folderPart) {
    MainWindow& w = *program.mainWindow;
    const QString chosen = w.通用对话框1.fileName();
    const QString name = chosen.mid(LastSeparator(chosen) + 1);
    ResultFolder(program, folderPart.mid(1, folderPart.size() - 2));
    w.通用对话框2.setFileName(program.programDirectory + folderPart + name);
}

void BrowseFile(Program& program) {
    MainWindow& w = *program.mainWindow;
    if (!w.通用对话框1.Show(program.desktop, &w)) return;
    w.文件名编辑框->SetContent(w.通用对话框1.fileName());
}

void EncryptFile(Program& program) {
    namespace st = status_text;
    MainWindow& w = *program.mainWindow;
    const PasswordBytes passwordBytes(w.密码编辑框), confirmation(w.密码编辑框1);
    const Text& password = passwordBytes.get();
    if (password.empty()) return SetStatus(w, st::kEncryptPasswordEmpty);
    if (password != confirmation.get())
        return SetStatus(w, st::kEncryptPasswordsDiffer);

    ProposeOutputPath(program, EncryptedFolderPart());
    ShowStatus(w, st::kEncryptWorking);
    const QString input = w.文件名编辑框->text();
    if (input.isEmpty() || !QFileInfo::exists(input)) return SetStatus(w, st::kEncryptInputMissing);
    if (!w.通用对话框2.Show(program.desktop, &w)) return;
    const QString output = w.通用对话框2.fileName();
    if (SameFile(input, output)) return SetStatus(w, st::kEncryptOutputIsInput);

    BusyCursor busy;
    try {
        ByteBuffer content;
        switch (ReadWholeFile(input, kPayloadOverhead, content)) {
            case ReadOutcome::Unreadable:
                return SetStatus(w, st::kEncryptInputUnreadable);
            case ReadOutcome::OutOfMemory:
                return SetStatus(w, st::kEncryptOutOfMemory);
            case ReadOutcome::Ok:
                break;
        }
        const bool written = WriteContainer(NativePath(output), password, std::move(content));
        SetStatus(w, written ? st::kEncryptDone : st::kEncryptCreateFailed);
    } catch (const std::bad_alloc&) {
        SetStatus(w, st::kEncryptOutOfMemory);
    }
}

void DecryptFile(Program& program) {
    namespace st = status_text;
    MainWindow& w = *program.mainWindow;
    ProposeOutputPath(program, DecryptedFolderPart());
    ShowStatus(w, st::kDecryptWorking);
    const PasswordBytes passwordBytes(w.密码编辑框);
    const Text& password = passwordBytes.get();
    const QString input = w.文件名编辑框->text();
    try {
        ContainerRead read;
        {
            BusyCursor busy;
            read = ReadContainer(NativePath(input), password);
        }
        if (read.status != ContainerStatus::Ok)
            return SetStatus(w, st::ReadFailureText(read.status));
        if (!w.通用对话框2.Show(program.desktop, &w)) return;

        BusyCursor busy;
        std::optional<ByteBuffer> plain = DecipherPayload(std::move(read.payload), password);
        if (!plain) return SetStatus(w, st::kDecryptForeignInnerKeys);
        const bool written = WriteWholeFile(w.通用对话框2.fileName(), *plain);
        SetStatus(w, written ? st::kDecryptDone : st::kDecryptWriteFailed);
    } catch (const std::bad_alloc&) {
        SetStatus(w, st::kDecryptOutOfMemory);
    }
}

void OpenEncryptedDir(Program& program) {
    program.desktop.OpenFolder(ResultFolder(program, kEncryptedName));
}

void OpenDecryptedDir(Program& program) {
    program.desktop.OpenFolder(ResultFolder(program, kDecryptedName));
}

}  // namespace lanxiu
