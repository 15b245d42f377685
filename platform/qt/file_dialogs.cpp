#include "platform/qt/file_dialogs.h"

#include <QCoreApplication>
#include <QDir>
#include <QMimeDatabase>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace lanxiu {
namespace {

QMimeType TypeByName(const QFileInfo& info) {
    // By the name alone: mimeTypeForFile would read the file where the name says nothing.
    const QList<QMimeType> types = QMimeDatabase().mimeTypesForFileName(info.fileName());
    return types.isEmpty() ? QMimeType() : types.constFirst();
}

QFileDialog* MakeDialog(FileDialogKind kind) {
    // The dialog lists its first folder as it is made, before an icon provider can be given
    // to it: a folder of its own, empty, and gone once the provider is in place. (Qt's
    // settings, which could send it elsewhere first, are out of its reach: app/main.cpp.)
    static NameOnlyIconProvider provider;
    QTemporaryDir empty;
    auto* dialog = new QFileDialog(nullptr, QString(), empty.isValid() ? empty.path() : QString());
    switch (kind) {
    case FileDialogKind::Open:
        dialog->setFileMode(QFileDialog::ExistingFiles);  // no filter: every file is listed
        break;
    case FileDialogKind::Save:
        // Qt's own question before an existing file is replaced stays on: the commands
        // replace a file only after the user confirmed it here.
        dialog->setFileMode(QFileDialog::AnyFile);
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        break;
    case FileDialogKind::Folder:
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly);
#ifndef _WIN32
        // Qt's own dialog, so that it speaks Chinese whatever the desktop's language: its
        // translation is loaded at start, and the labels that matter are set here too, in
        // case the translation is not installed.
        dialog->setOption(QFileDialog::DontUseNativeDialog);
        dialog->setLabelText(QFileDialog::LookIn, QStringLiteral("查找范围："));
        dialog->setLabelText(QFileDialog::FileName, QStringLiteral("文件夹："));
        dialog->setLabelText(QFileDialog::FileType, QStringLiteral("类型："));
        dialog->setLabelText(QFileDialog::Accept, QStringLiteral("选择"));
        dialog->setLabelText(QFileDialog::Reject, QStringLiteral("取消"));
#endif
        break;
    }
    dialog->setIconProvider(&provider);  // where the dialog is Qt's own, not the system's
    return dialog;
}

}  // namespace

QIcon NameOnlyIconProvider::icon(const QFileInfo& info) const {
    if (info.isRoot()) return icon(Drive);
    if (info.isDir()) return icon(Folder);
    const QMimeType type = TypeByName(info);
    if (type.isValid()) {
        const QIcon themed = QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName()));
        if (!themed.isNull()) return themed;
    }
    return icon(File);
}

QString NameOnlyIconProvider::type(const QFileInfo& info) const {
    if (!info.isFile()) return QFileIconProvider::type(info);  // a drive or a folder: by kind
    const QMimeType type = TypeByName(info);
    if (!type.isValid()) return QCoreApplication::translate("QAbstractFileIconProvider", "File");
    return type.comment().isEmpty() ? type.name() : type.comment();
}

QString FirstDialogFolder() {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return !documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

QFileDialog& KeptFileDialog(FileDialogKind kind) {
    static QFileDialog* made[3] = {};
    QFileDialog*& dialog = made[static_cast<int>(kind)];
    if (!dialog) dialog = MakeDialog(kind);
    return *dialog;
}

QStringList ShowFileDialog(QFileDialog& dialog, QWidget* owner, const QString& title,
                           const QString& fileName) {
    dialog.setWindowTitle(title);
    // As QFileDialog's static functions read their directory argument: a folder, or a
    // file whose folder is shown and whose name is proposed.
    if (!fileName.isEmpty()) {
        const QFileInfo info(QDir::current(), fileName);
        if (info.isDir()) {
            dialog.setDirectory(info.absoluteFilePath());
            dialog.selectFile(QString());
        } else {
            if (QFileInfo(info.absolutePath()).isDir()) dialog.setDirectory(info.absolutePath());
            dialog.selectFile(info.fileName());
        }
    } else {
        dialog.selectFile(QString());
        // The folder shown last, as long as it is there; at first the user's documents,
        // not the working folder, which for a program started from a menu is the
        // program's own.
        if (!dialog.directory().exists()) dialog.setDirectory(FirstDialogFolder());
    }
    // A child of its owner while it is shown, for its place and its modality; a window of
    // its own again afterwards, so that the owner's end never destroys it.
    dialog.setParent(owner, dialog.windowFlags());
    const bool confirmed = dialog.exec() == QDialog::Accepted;
    dialog.setParent(nullptr, dialog.windowFlags());
    if (!confirmed) return {};
    return dialog.selectedFiles();
}

}  // namespace lanxiu
