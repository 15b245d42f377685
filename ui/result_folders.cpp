#include "ui/result_folders.h"

#include <QDir>

#include "ui/program.h"

namespace lanxiu {
namespace {

const QString kEncryptedName = QStringLiteral("已加密文件");
const QString kDecryptedName = QStringLiteral("已解密文件");

QString FolderPart(const QString& name) { return QDir::separator() + name + QDir::separator(); }

QString ResultFolderPath(const Program& program, const QString& name) {
    return program.resultDirectory + QDir::separator() + name;
}

}  // namespace

QString EncryptedDir(const Program& program) { return ResultFolderPath(program, kEncryptedName); }
QString DecryptedDir(const Program& program) { return ResultFolderPath(program, kDecryptedName); }
QString EncryptedFolderPart() { return FolderPart(kEncryptedName); }
QString DecryptedFolderPart() { return FolderPart(kDecryptedName); }

}  // namespace lanxiu
