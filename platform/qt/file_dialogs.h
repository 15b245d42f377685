#pragma once
// Qt's file dialogs, made so that they leave nothing of the user's files behind.
//
// Qt's own dialog tells a file's type, and picks its icon, by reading the file's first
// bytes when its name has no known extension: bytes of files that the user never chose end
// up in the program's memory. Here types and icons come from names and kinds alone.
//
// And a QFileDialog, when it is destroyed, writes its history and the folder it showed
// last (where the user's decrypted files went) into Qt's own settings file. The dialogs
// here are made once, kept for the program's life and never destroyed (not even at exit:
// QApplication destroys a window's native window, never the object), so their history
// stays in memory.
#include <QFileDialog>
#include <QFileIconProvider>

namespace lanxiu {

// Icons and types by a file's name and kind (folder, drive, file), never its content.
class NameOnlyIconProvider final : public QFileIconProvider {
public:
    using QFileIconProvider::icon;
    QIcon icon(const QFileInfo& info) const override;
    QString type(const QFileInfo& info) const override;
};

// Open: several files may be chosen at once.
enum class FileDialogKind { Open, Save, Folder };

// Where a file dialog opens before the user has chosen anything: the user's documents
// (the home folder where there are none).
QString FirstDialogFolder();

// The program's one dialog of the kind, made on first use. Not to be deleted.
QFileDialog& KeptFileDialog(FileDialogKind kind);

// Shows dialog modally over owner, in the folder of fileName with its name proposed (or
// in the folder last shown, for an empty fileName, FirstDialogFolder at first), as
// QFileDialog's static functions do.
// The confirmed paths (one, but for Open), or none.
QStringList ShowFileDialog(QFileDialog& dialog, QWidget* owner, const QString& title,
                           const QString& fileName);

}  // namespace lanxiu
