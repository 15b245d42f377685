#include "platform/qt/qt_desktop.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QProcess>
#include <QUrl>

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
    return Confirmed(QFileDialog::getExistingDirectory(owner, title));
}

void QtDesktop::OpenFolder(const QString& path) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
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
