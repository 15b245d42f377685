#include "platform/qt/qt_desktop.h"

#include <QDesktopServices>
#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QProcess>
#include <QUrl>

#include <QFileDialog>

#include "platform/qt/file_dialogs.h"
#include "platform/qt/focus_return.h"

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

// The paths that a dialog of several files gave, in the system's separators; nullopt when
// it gave none (cancelled).
std::optional<QStringList> ConfirmedAll(QStringList paths) {
    if (paths.isEmpty()) return std::nullopt;
    for (QString& path : paths) path = QDir::toNativeSeparators(path);
    return paths;
}

}  // namespace

#ifdef _WIN32
// Windows' own dialogs: the shell lists the files, and a dialog shown a second time is
// made afresh, as the first one was (a kept native dialog did not take a typed name
// again under Wine).
std::optional<QString> QtDesktop::SaveFileDialog(QWidget* owner, const QString& title,
                                                 const QString& fileName) {
    // Qt's own question before an existing file is replaced stays on: the commands
    // replace a file only after the user confirmed it here.
    const FocusReturn back(owner);
    return Confirmed(QFileDialog::getSaveFileName(owner, title, fileName));
}

std::optional<QStringList> QtDesktop::OpenFilesDialog(QWidget* owner, const QString& title,
                                                      const QString& fileName) {
    const FocusReturn back(owner);
    // No filter: every file is listed. Before a file has been chosen, the documents.
    return ConfirmedAll(QFileDialog::getOpenFileNames(
        owner, title, fileName.isEmpty() ? FirstDialogFolder() : fileName));
}

std::optional<QString> QtDesktop::BrowseForFolder(QWidget* owner, const QString& title,
                                                  const QString& folder) {
    const FocusReturn back(owner);
    QFileDialog dialog(owner, title, folder);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return Confirmed(dialog.selectedFiles().constFirst());
}
#else
std::optional<QString> QtDesktop::SaveFileDialog(QWidget* owner, const QString& title,
                                                 const QString& fileName) {
    const FocusReturn back(owner);
    return Confirmed(
        ShowFileDialog(KeptFileDialog(FileDialogKind::Save), owner, title, fileName).value(0));
}

std::optional<QStringList> QtDesktop::OpenFilesDialog(QWidget* owner, const QString& title,
                                                      const QString& fileName) {
    const FocusReturn back(owner);
    return ConfirmedAll(
        ShowFileDialog(KeptFileDialog(FileDialogKind::Open), owner, title, fileName));
}

std::optional<QString> QtDesktop::BrowseForFolder(QWidget* owner, const QString& title,
                                                  const QString& folder) {
    const FocusReturn back(owner);
    return Confirmed(
        ShowFileDialog(KeptFileDialog(FileDialogKind::Folder), owner, title, folder).value(0));
}
#endif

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

void QtDesktop::ShowMessage(QWidget* owner, const QString& text, Icon icon,
                            const QString& details) {
    const FocusReturn back(owner);
    QMessageBox box(owner);
    box.setText(text);
    if (!details.isEmpty()) box.setDetailedText(details);
    box.setIcon(icon == Icon::Stop      ? QMessageBox::Critical
                : icon == Icon::Warning ? QMessageBox::Warning
                                        : QMessageBox::Information);
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

bool QtDesktop::Ask(QWidget* owner, const QString& text, const QString& yes, const QString& no) {
    const FocusReturn back(owner);
    QMessageBox box(owner);
    box.setText(text);
    box.setIcon(QMessageBox::Question);
    QPushButton* yesButton = box.addButton(yes, QMessageBox::AcceptRole);
    QPushButton* noButton = box.addButton(no, QMessageBox::RejectRole);
    box.setDefaultButton(noButton);
    box.setEscapeButton(noButton);
    box.exec();
    return box.clickedButton() == yesButton;
}

std::optional<int> QtDesktop::Choose(QWidget* owner, const QString& text,
                                     const QStringList& answers) {
    const FocusReturn back(owner);
    QMessageBox box(owner);
    box.setText(text);
    box.setIcon(QMessageBox::Question);
    std::vector<QPushButton*> buttons;
    for (const QString& answer : answers)
        buttons.push_back(box.addButton(answer, QMessageBox::AcceptRole));
    QPushButton* none = box.addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
    box.setDefaultButton(none);
    box.setEscapeButton(none);
    box.exec();
    for (std::size_t i = 0; i < buttons.size(); ++i)
        if (box.clickedButton() == buttons[i]) return static_cast<int>(i);
    return std::nullopt;
}

}  // namespace lanxiu
