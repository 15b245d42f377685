#pragma once
// Commands of the file page: pick a file, encrypt it into a container, restore it,
// and open the two result folders (ui/result_folders.h).
#include <QString>
#include <QStringList>

namespace lanxiu {

struct Program;

void BrowseFile(Program& program);
void EncryptFile(Program& program);
// Presets the save dialog with ProgramDirectory, folderPart and the name of the file
// last confirmed in the open dialog (the part after its last separator).
void ProposeOutputPath(Program& program, const QString& folderPart);
void DecryptFile(Program& program);
void OpenEncryptedDir(Program& program);
// A file dropped on the file page: taken as if confirmed in the open dialog.
void TakeDroppedFile(Program& program, const QString& path);
// Several files, or folders (whose files all count, at every depth), that 加密 and 解密
// then work on as one batch (filecrypt/batch.h): from a drop, the open dialog's choice
// or the command line. The file box shows them as BatchCaption gives them; once its text
// is anything else (the user typed), the page works on one file again.
void TakeFileBatch(Program& program, const QStringList& paths);
QString BatchCaption(const QStringList& paths);
void OpenDecryptedDir(Program& program);

}  // namespace lanxiu
