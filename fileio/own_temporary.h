#pragma once
// The temporary file behind SafeFile and HeldFile, and the rules they share. Internal to
// fileio/.
#include <QFile>
#include <cstddef>
#include <filesystem>
#include <optional>

#include "fileio/safe_file.h"
#include "fileio/temporary_names.h"
#include "platform/native_files.h"

namespace lanxiu::fileio_detail {

namespace fs = std::filesystem;

// Bytes moved in one read or write.
inline constexpr std::size_t kPiece = 8 << 20;

// Removes the empty file that the kernel made where a link named none
// (ReachThroughLinks), when nothing replaced it since.
void RemoveMadeThroughLink(const fs::path& made);

// The folder that path lies in; "." for a bare name.
fs::path FolderOf(const fs::path& path);

// The permission bits that a file written with access gets, where the system has them;
// replaced holds the bits of the file that it replaces, if any. A replaced file's bits
// never widen what the creation mask allows a new file: a file left readable by all (by
// another user, on purpose) must not hand them the plain content.
int FinalMode(FileAccess access, std::optional<int> replaced);

// A temporary file of our own in the destination's folder, for what QSaveFile cannot
// serve. Unnamed where the file system offers it, so that the plain content of a file
// not yet checked is under no name, and nothing is left when the program is killed; it
// gets its name at the commit. Otherwise it has a short name, readable by the owner
// alone and locked while it is written, remembered for removal at every end of the
// program that runs code; what a kill or a power cut leaves is removed by the next
// write into the folder (temporary_names.h). Until the commit only the owner may read it,
// whatever the file will be.
class OwnTemporary {
public:
    ~OwnTemporary() { Cancel(); }

    enum class Committed {
        Done,
        Failed,      // and the temporary file is gone
        OtherMount,  // the destination cannot be reached by name from where the file lies:
                     // nothing happened, the file is open and whole
    };

    // A temporary file in the destination's folder.
    bool Open(const fs::path& destination, int mode, bool onlyNew);

    // A temporary file in folder, whose destination is set before the commit.
    bool OpenIn(const fs::path& folder);

    // The path that the commit replaces (onlyNew: the path that it creates, which must
    // not exist then) and the permission bits that the file has there (FinalMode); a
    // fresh name on the way there is taken in its folder, so that the last step is a
    // rename within one folder.
    void SetDestination(const fs::path& destination, int mode, bool onlyNew);

    QFile& device() { return file_; }

    bool Sync() { return file_.flush() && SyncToDisk(file_.handle()); }

    Committed Commit();

    void Cancel();

private:
    int OpenNamed();

    bool SetFinalMode() { return SetFileBits(file_.handle(), mode_); }

    // Gives the named temporary file the destination's name in one step; onlyNew: only
    // where that name is free, a link of any kind included.
    bool PlaceNamed(bool& otherMount);

    // After a failed move to another mount, the file is wanted again for a copy.
    bool Reopen();

    // Gives the unnamed file the destination's name: at once where the destination does
    // not exist, otherwise a fresh name first that is then renamed over it.
    bool PlaceUnnamed(bool& otherMount);

    QFile file_;
    fs::path destination_;
    fs::path destinationFolder_;
    fs::path folder_;  // where the temporary file is
    fs::path path_;    // the temporary file's name, while it has one
    TemporaryName name_;
    bool onlyNew_ = false;
    int mode_ = 0600;
};

}  // namespace lanxiu::fileio_detail
