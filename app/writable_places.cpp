#include "app/writable_places.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>
#include <filesystem>

#include "fileio/whole_file.h"
#include "password/password_store.h"
#include "password/settings_file.h"
#include "platform/file_calls.h"
#include "ui/program.h"

namespace lanxiu {

bool CanCreateFilesIn(const QString& directory) {
    if (directory.isEmpty() || !QDir(directory).exists()) return false;
    // Removed when it goes out of scope.
    QTemporaryFile probe(QDir(directory).filePath(QStringLiteral(".lanxiu-probe-XXXXXX")));
    return probe.open();
}

WritablePlaces ChooseWritablePlaces(const QString& programDirectory,
                                    const QString& userDataDirectory,
                                    const QString& userDocumentsDirectory) {
    const bool installed =
        QFileInfo::exists(QDir(programDirectory).filePath(QLatin1String(kInstalledMarkerName)));
    if (!installed && CanCreateFilesIn(programDirectory)) return {programDirectory, programDirectory};
    return {QDir::cleanPath(userDataDirectory),
            QDir::cleanPath(
                QDir(userDocumentsDirectory).filePath(QString::fromUtf8(kUserResultFolderName)))};
}

SeedOutcome SeedSettingsFile(const QString& installedDirectory, const QString& settingsDirectory) {
    const std::filesystem::path target = SettingsFilePath(NativePath(settingsDirectory));
    // Anything under the name is the user's, a link that leads nowhere (an unmounted
    // volume) included: it is never written through, so that it stays a settings file
    // that opens nothing rather than one with the public initial password.
    if (AnythingAt(target)) return SeedOutcome::AlreadyThere;
    const std::filesystem::path installed = SettingsFilePath(NativePath(installedDirectory));
    const EntryKind installedKind = EntryKindThroughLinks(installed);
    if (installedKind == EntryKind::Missing || installedKind == EntryKind::Unknown)
        return SeedOutcome::NothingInstalled;
    ByteBuffer content;
    if (ReadWholeFile(installed, 0, content) != ReadOutcome::Ok) return SeedOutcome::Failed;
    if (!QDir().mkpath(settingsDirectory)) return SeedOutcome::Failed;
    // Only as a new file: whatever appeared under the name meanwhile stays.
    return WriteWholeFile(target, content, FileAccess::OwnerOnly, Existing::Keep)
               ? SeedOutcome::Seeded
               : SeedOutcome::Failed;
}

void PlaceWritableFiles(Program& program, const QString& userDataDirectory,
                        const QString& userDocumentsDirectory) {
    const WritablePlaces places =
        ChooseWritablePlaces(program.programDirectory, userDataDirectory, userDocumentsDirectory);
    program.settingsDirectory = QDir::toNativeSeparators(places.settingsDirectory);
    program.resultDirectory = QDir::toNativeSeparators(places.resultDirectory);
    // A failed copy leaves the user without a settings file, as a build without one
    // would: the program still starts, and the password store reads that as it always has.
    if (program.settingsDirectory != program.programDirectory)
        static_cast<void>(SeedSettingsFile(program.programDirectory, program.settingsDirectory));
    program.settingsFileSeen = SettingsFilePresent(NativePath(program.settingsDirectory));
}

}  // namespace lanxiu
