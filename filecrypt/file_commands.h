#pragma once
// Commands of the file page: pick a file, encrypt it into a container, restore it,
// and open the two result folders (ui/result_folders.h).
#include <QString>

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
void OpenDecryptedDir(Program& program);

}  // namespace lanxiu
