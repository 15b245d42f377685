#include "platform/qt/qt_desktop.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QProcess>
#include <QUrl>

#ifdef _WIN32
#include <filesystem>

#include "platform/win32/explore_folder.h"
#endif

namespace lanxiu {
namespace {

std::optional<QString> Confirmed(const QString& path) {
    if (path.isEmpty()) return std::nullopt;
    return QDir::toNativeSeparators(path);
}

}  // namespace

std::optional<QString> QtDesktop::OpenFileDialog(QWidget* owner, const QString& title,
                                                 const QString& fileName) {
    // No filter: every file is listed.
    return Confirmed(QFileDialog::getOpenFileName(owner, title, fileName));
}

std::optional<QString> QtDesktop::SaveFileDialog(QWidget* owner, const QString& title,
                                                 const QString& fileName) {
    // Qt's own question before an existing file is replaced stays on: the commands
    // replace a file only after the user confirmed it here.
    return Confirmed(QFileDialog::getSaveFileName(owner, title, fileName));
}

std::optional<QString> QtDesktop::BrowseForFolder(QWidget* owner, const QString& title) {
    QFileDialog dialog(owner, title);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
#ifndef _WIN32
    // Qt's own dialog, so that it speaks Chinese whatever the desktop's language: its
    // translation is loaded at start, and the labels that matter are set here too, in
    // case the translation is not installed.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setLabelText(QFileDialog::LookIn, QStringLiteral("查找范围："));
    dialog.setLabelText(QFileDialog::FileName, QStringLiteral("文件夹："));
    dialog.setLabelText(QFileDialog::FileType, QStringLiteral("类型："));
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("选择"));
    dialog.setLabelText(QFileDialog::Reject, QStringLiteral("取消"));
#endif
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return Confirmed(dialog.selectedFiles().constFirst());
}

void QtDesktop::OpenFolder(const QString& path) {
#ifdef _WIN32
    (void)ExploreFolder(std::filesystem::path(path.toStdWString()));
#else
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
#endif
}

void QtDesktop::OpenUrl(const QString& address) { QDesktopServices::openUrl(QUrl(address)); }

void QtDesktop::StartProcess(const QString& program, const QStringList& arguments) {
    QProcess::startDetached(program, arguments);
}

void QtDesktop::ShowMessage(QWidget* owner, const QString& text, Icon icon) {
    QMessageBox box(owner);
    box.setText(text);
    box.setIcon(icon == Icon::Stop      ? QMessageBox::Critical
                : icon == Icon::Warning ? QMessageBox::Warning
                                        : QMessageBox::Information);
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

}  // namespace lanxiu
