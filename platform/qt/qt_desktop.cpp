#include "platform/qt/qt_desktop.h"

#include <QDesktopServices>
#include <QDir>
#include <QMessageBox>
#include <QProcess>
#include <QUrl>

#include "platform/qt/file_dialogs.h"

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
    return Confirmed(ShowFileDialog(KeptFileDialog(FileDialogKind::Open), owner, title, fileName));
}

std::optional<QString> QtDesktop::SaveFileDialog(QWidget* owner, const QString& title,
                                                 const QString& fileName) {
    return Confirmed(ShowFileDialog(KeptFileDialog(FileDialogKind::Save), owner, title, fileName));
}

std::optional<QString> QtDesktop::BrowseForFolder(QWidget* owner, const QString& title) {
    return Confirmed(ShowFileDialog(KeptFileDialog(FileDialogKind::Folder), owner, title, {}));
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
