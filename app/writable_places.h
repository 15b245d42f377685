#pragma once
// Where the program writes. A copy of the program in a folder of the user's (a portable
// copy, a development build) keeps its settings file and its result folders beside the
// program file. An installed program's folder belongs to the system (/usr/lib on Linux,
// Program Files on Windows) and cannot be written by the user: there each user gets the
// places that the desktop gives an application and a user's documents.
#include <QString>

namespace lanxiu {

struct Program;

// The folder in the user's documents that holds the result folders of an installed program.
inline constexpr char kUserResultFolderName[] = "岚岫加密";

// The file that an installation (the Debian package, the Windows installer) puts beside
// the program: that folder belongs to the system even for a user who could write it
// (root, an elevated Windows user), and nothing is ever written there.
inline constexpr char kInstalledMarkerName[] = "installed";

struct WritablePlaces {
    QString settingsDirectory;  // where the settings file is read and written
    QString resultDirectory;    // the folder that holds 已加密文件 and 已解密文件
};

// Whether a new file can be made in directory. A file is made and removed again: no
// reading of permission bits answers this truly everywhere (ACLs, read-only mounts,
// the root user, Windows' folder rights all have their say).
[[nodiscard]] bool CanCreateFilesIn(const QString& directory);

// The program's directory for both when it can be written and holds no installation
// marker; otherwise userDataDirectory for the settings and the folder 岚岫加密 in
// userDocumentsDirectory for the results.
WritablePlaces ChooseWritablePlaces(const QString& programDirectory,
                                    const QString& userDataDirectory,
                                    const QString& userDocumentsDirectory);

enum class SeedOutcome {
    AlreadyThere,      // the settings folder has its own settings file: it is the user's
    Seeded,            // the installed settings file was copied there
    NothingInstalled,  // no settings file beside the program: there is nothing to copy
    Failed,            // the copy could not be read or written; nothing was made
};

// Gives a settings folder away from the program its first settings file, a copy of the
// one installed beside the program (which holds the initial password), so that the
// initial password works for every user and each user's password is their own.
[[nodiscard]] SeedOutcome SeedSettingsFile(const QString& installedDirectory,
                                           const QString& settingsDirectory);

// Chooses the program's writable places, seeds the settings file where it moved, and
// notes whether the program starts with a settings file (Program::settingsFileSeen).
void PlaceWritableFiles(Program& program, const QString& userDataDirectory,
                        const QString& userDocumentsDirectory);

}  // namespace lanxiu
