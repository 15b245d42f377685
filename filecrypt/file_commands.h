#pragma once
// Commands of the file page: pick a file, encrypt it into a container, restore it,
// and open the two result folders.
#include <QString>

namespace lanxiu {

struct Program;

// The result folders 已加密文件 and 已解密文件, whether they exist yet or not.
QString EncryptedDir(const Program& program);
QString DecryptedDir(const Program& program);

// The result folders' part of a path, between ProgramDirectory and a file name,
// with the platform's separators on both sides.
QString EncryptedFolderPart();
QString DecryptedFolderPart();

void BrowseFile(Program& program);
void EncryptFile(Program& program);
// Presets the save dialog with ProgramDirectory, folderPart and the name of the file
// last confirmed in the open dialog (the part after its last separator).
void ProposeOutputPath(Program& program, const QString& folderPart);
void DecryptFile(Program& program);
void OpenEncryptedDir(Program& program);
// A file dropped on the file page: taken as if confirmed in the open dialog.
void TakeDroppedFile(Program& program, const QString& path);
void OpenDecryptedDir(Program& program);

}  // namespace lanxiu
