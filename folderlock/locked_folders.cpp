#include "folderlock/locked_folders.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include "fileio/whole_file.h"
#include "runtime/types.h"

namespace lanxiu {
namespace {

std::filesystem::path ListPath(const std::filesystem::path& settingsDirectory) {
    return settingsDirectory / kLockedFoldersFileName;
}

void WriteList(const std::filesystem::path& settingsDirectory, const QStringList& paths) {
    QString text;
    for (const QString& path : paths) text += path + QStringLiteral("\r\n");
    QStringEncoder encode(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    const QByteArray bytes = encode.encode(text);
    (void)WriteWholeFile(ListPath(settingsDirectory),
                         {reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                          static_cast<std::size_t>(bytes.size())});
}

bool Listable(const QString& path) {
    return !path.isEmpty() && !path.contains(QLatin1Char('\n')) && !path.contains(QLatin1Char('\r'));
}

}  // namespace

QStringList ReadLockedFolders(const std::filesystem::path& settingsDirectory) {
    ByteBuffer bytes;
    if (ReadWholeFile(ListPath(settingsDirectory), 0, bytes) != ReadOutcome::Ok) return {};
    QStringDecoder decode(QStringConverter::Utf16LE);
    const QString text = decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    if (decode.hasError()) return {};
    QStringList paths;
    // The decoder takes the byte-order mark away.
    for (const QString& path : text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        if (Listable(path)) paths.push_back(path);
    return paths;
}

void NoteFolderLocked(const std::filesystem::path& settingsDirectory, const QString& lockedPath) {
    if (!Listable(lockedPath)) return;
    QStringList paths = ReadLockedFolders(settingsDirectory);
    if (paths.contains(lockedPath)) return;
    paths.push_back(lockedPath);
    WriteList(settingsDirectory, paths);
}

void NoteFolderUnlocked(const std::filesystem::path& settingsDirectory, const QString& lockedPath) {
    QStringList paths = ReadLockedFolders(settingsDirectory);
    if (paths.removeAll(lockedPath) > 0) WriteList(settingsDirectory, paths);
}

}  // namespace lanxiu
