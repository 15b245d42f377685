#pragma once
// The two result folders under Program::resultDirectory, 已加密文件 and 已解密文件: the file
// page writes into them, and the folder page refuses to lock a folder that holds them.
#include <QString>

namespace lanxiu {

struct Program;

// The result folders, whether they exist yet or not.
QString EncryptedDir(const Program& program);
QString DecryptedDir(const Program& program);

// The result folders' part of a path, between ProgramDirectory and a file name,
// with the platform's separators on both sides.
QString EncryptedFolderPart();
QString DecryptedFolderPart();

}  // namespace lanxiu
