#include "fileio/own_temporary.h"

#include <system_error>

#include "platform/file_calls.h"
#include "platform/native_files.h"

namespace lanxiu::fileio_detail {

void RemoveMadeThroughLink(const fs::path& made) {
    if (EntryKindOf(made) == EntryKind::Regular && FileSizeAt(made) == std::uint64_t{0})
        (void)RemoveFileAt(made);
}

fs::path FolderOf(const fs::path& path) {
    return path.parent_path().empty() ? fs::path(".") : path.parent_path();
}

int FinalMode(FileAccess access, std::optional<int> replaced) {
    const std::optional<int> mask = FileCreationMask();
    if (!mask) return 0;
    if (access == FileAccess::OwnerOnly) return 0600;
    const int allowed = 0777 & ~*mask;
    return replaced ? (*replaced & allowed) : (0666 & allowed);
}

bool OwnTemporary::Open(const fs::path& destination, int mode, bool onlyNew) {
    if (!OpenIn(FolderOf(destination))) return false;
    SetDestination(destination, mode, onlyNew);
    return true;
}

bool OwnTemporary::OpenIn(const fs::path& folder) {
    folder_ = folder;
    int fd = OpenUnnamedFile(folder_);
    if (fd < 0) fd = OpenNamed();
    if (fd < 0) return false;
    if (!file_.open(fd, QIODevice::ReadWrite | QIODevice::Unbuffered,
                    QFileDevice::AutoCloseHandle)) {
        CloseFile(fd);
        Cancel();
        return false;
    }
    return true;
}

void OwnTemporary::SetDestination(const fs::path& destination, int mode, bool onlyNew) {
    destination_ = destination;
    destinationFolder_ = FolderOf(destination);
    onlyNew_ = onlyNew;
    mode_ = mode;
}

OwnTemporary::Committed OwnTemporary::Commit() {
    bool placed = Sync() && SetFinalMode();
    // An unnamed file is placed through its open descriptor; a named one is moved
    // (on Windows once closed, since Windows renames no file that is open).
    const bool unnamed = path_.empty();
    bool otherMount = false;
    if (placed && unnamed) placed = PlaceUnnamed(otherMount);
    // A named file made to go when closed stays from here on, whole.
    if (placed && !unnamed) placed = KeepWhenClosed(file_.handle());
    if (!RenamesOpenFiles()) file_.close();
    if (placed && !unnamed) placed = PlaceNamed(otherMount);
    if (otherMount && Reopen()) return Committed::OtherMount;
    file_.close();
    if (!placed) return Cancel(), Committed::Failed;
    name_.Forget();
    return Committed::Done;
}

void OwnTemporary::Cancel() {
    if (file_.isOpen()) file_.close();
    if (!path_.empty()) {
        (void)RemoveFileAt(path_);
        path_.clear();
    }
    name_.Forget();
}

int OwnTemporary::OpenNamed() {
    // This file system keeps no unnamed files: what a killed writer left here goes now.
    RemoveAbandonedTemporaries(folder_);
    for (int attempt = 0; attempt < 16; ++attempt) {
        const fs::path candidate = FreshTemporaryName(folder_);
        if (!name_.Remember(candidate)) return -1;
        const NewFile made = CreateNewFile(candidate);
        const int fd = made.fd;
        if (fd >= 0) {
            path_ = candidate;
            if (HoldTemporary(fd)) return fd;
            // Another writer's sweep has it: it is empty, and goes with that sweep.
            CloseFile(fd);
            path_.clear();
            name_.Forget();
            continue;
        }
        name_.Forget();
        if (!made.taken) return -1;
    }
    return -1;
}

bool OwnTemporary::PlaceNamed(bool& otherMount) {
    std::error_code error;
    if (onlyNew_) {
        error = MoveToNewName(path_, destination_);
    } else {
        error = RenameReplacing(path_, destination_);
    }
    if (error) {
        otherMount = error == std::errc::cross_device_link;
        return false;
    }
    path_.clear();
    return true;
}

bool OwnTemporary::Reopen() {
    if (!file_.isOpen()) {
        if (path_.empty()) return false;
        file_.setFileName(QtPath(path_));
        if (!file_.open(QIODevice::ReadWrite | QIODevice::Unbuffered)) return false;
    }
    // Its name, if any, is ours again, for the owner alone.
    mode_ = 0600;
    return SetFinalMode() && file_.seek(0);
}

bool OwnTemporary::PlaceUnnamed(bool& otherMount) {
    const int fd = file_.handle();
    Naming named = NameUnnamedFile(fd, destination_);
    if (named == Naming::Done) return true;
    otherMount = named == Naming::OtherMount;
    if (named != Naming::Taken || onlyNew_) return false;
    for (int attempt = 0; attempt < 16; ++attempt) {
        const fs::path candidate = FreshTemporaryName(destinationFolder_);
        if (!name_.Remember(candidate)) return false;
        named = NameUnnamedFile(fd, candidate);
        if (named == Naming::Done) {
            path_ = candidate;
            return PlaceNamed(otherMount);
        }
        otherMount = named == Naming::OtherMount;
        name_.Forget();
        if (named != Naming::Taken) return false;
    }
    return false;
}

}  // namespace lanxiu::fileio_detail
