#include "fileio/whole_file.h"

#include <QSaveFile>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <random>
#include <stdexcept>
#include <system_error>

#include "fileio/temporary_names.h"
#include "platform/large_memory.h"
#include "platform/native_files.h"
#include "platform/writeback.h"

namespace fs = std::filesystem;

namespace lanxiu {
namespace {

constexpr std::size_t kPiece = 8 << 20;

// Reads to the end of the file; false when a read fails.
bool ReadAll(QFile& file, std::size_t spare, ByteBuffer& buffer) {
    const qint64 size = file.size();
    buffer.reserve(static_cast<std::size_t>(std::max<qint64>(size, 0)) + spare);
    AdviseLargeBuffer(buffer.data(), buffer.capacity());
    for (;;) {
        const std::size_t at = buffer.size();
        const std::size_t room = buffer.capacity() - at - spare;
        if (room == 0) {
            // As much as the file held when opened: it ends here unless it grew.
            char probe;
            const qint64 got = file.read(&probe, 1);
            if (got < 0) return false;
            if (got == 0) return true;
            buffer.reserve(2 * buffer.capacity());
            buffer.push_back(static_cast<std::uint8_t>(probe));
            continue;
        }
        const std::size_t piece = std::min(room, kPiece);
        buffer.resize(at + piece);
        const qint64 got =
            file.read(reinterpret_cast<char*>(buffer.data() + at), static_cast<qint64>(piece));
        if (got < 0) return false;
        buffer.resize(at + static_cast<std::size_t>(got));
        if (got == 0) return true;
    }
}

// Whether QSaveFile can write the file at path, the end of its symbolic links: it is
// handed names as Qt strings, and names its temporary file after the destination. On
// Windows every temporary file has a name, and QSaveFile's cannot be given over for
// removal when a signal ends the program: our own temporary file serves every name.
bool SaveFileServes(const fs::path& path) {
    if (!OffersUnnamedFiles()) return false;
    // QSaveFile's temporary name is the destination's plus a few characters; beyond this
    // many bytes of the destination's name it would pass the file system's limit of 255.
    constexpr std::size_t kLongestName = 240;
    // Qt must name the path without losing a byte of it.
    return path.filename().native().size() <= kLongestName &&
           NativePath(QtPath(path)).native() == path.native();
}

// Removes the empty file that the kernel made where a link named none (WriteTarget),
// when nothing replaced it since.
void RemoveMadeThroughLink(const fs::path& made) {
    std::error_code error;
    if (fs::is_regular_file(fs::symlink_status(made, error)) && fs::file_size(made, error) == 0 &&
        !error)
        fs::remove(made, error);
}

fs::path FolderOf(const fs::path& path) {
    return path.parent_path().empty() ? fs::path(".") : path.parent_path();
}

// The permission bits that a file written with access gets, where the system has them;
// replaced holds the bits of the file that it replaces, if any. A replaced file's bits
// never widen what the creation mask allows a new file: a file left readable by all (by
// another user, on purpose) must not hand them the plain content.
int FinalMode(FileAccess access, std::optional<int> replaced) {
    const std::optional<int> mask = FileCreationMask();
    if (!mask) return 0;
    if (access == FileAccess::OwnerOnly) return 0600;
    const int allowed = 0777 & ~*mask;
    return replaced ? (*replaced & allowed) : (0666 & allowed);
}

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
    bool Open(const fs::path& destination, int mode, bool onlyNew) {
        if (!OpenIn(FolderOf(destination))) return false;
        SetDestination(destination, mode, onlyNew);
        return true;
    }

    // A temporary file in folder, whose destination is set before the commit.
    bool OpenIn(const fs::path& folder) {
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

    // The path that the commit replaces (onlyNew: the path that it creates, which must
    // not exist then) and the permission bits that the file has there (FinalMode); a
    // fresh name on the way there is taken in its folder, so that the last step is a
    // rename within one folder.
    void SetDestination(const fs::path& destination, int mode, bool onlyNew) {
        destination_ = destination;
        destinationFolder_ = FolderOf(destination);
        onlyNew_ = onlyNew;
        mode_ = mode;
    }

    QFile& device() { return file_; }

    bool Sync() { return file_.flush() && SyncToDisk(file_.handle()); }

    Committed Commit() {
        bool placed = Sync() && SetFinalMode();
        // An unnamed file is placed through its open descriptor; a named one is moved
        // (on Windows once closed, since Windows renames no file that is open).
        const bool unnamed = path_.empty();
        bool otherMount = false;
        if (placed && unnamed) placed = PlaceUnnamed(otherMount);
        if (!RenamesOpenFiles()) file_.close();
        if (placed && !unnamed) placed = PlaceNamed(otherMount);
        if (otherMount && Reopen()) return Committed::OtherMount;
        file_.close();
        if (!placed) return Cancel(), Committed::Failed;
        name_.Forget();
        return Committed::Done;
    }

    void Cancel() {
        if (file_.isOpen()) file_.close();
        if (!path_.empty()) {
            std::error_code error;
            fs::remove(path_, error);
            path_.clear();
        }
        name_.Forget();
    }

private:
    int OpenNamed() {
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

    bool SetFinalMode() { return SetFileBits(file_.handle(), mode_); }

    // Gives the named temporary file the destination's name in one step; onlyNew: only
    // where that name is free, a link of any kind included.
    bool PlaceNamed(bool& otherMount) {
        std::error_code error;
        if (onlyNew_) {
            error = MoveToNewName(path_, destination_);
        } else {
            fs::rename(path_, destination_, error);
        }
        if (error) {
            otherMount = error == std::errc::cross_device_link;
            return false;
        }
        path_.clear();
        return true;
    }

    // After a failed move to another mount, the file is wanted again for a copy.
    bool Reopen() {
        if (!file_.isOpen()) {
            if (path_.empty()) return false;
            file_.setFileName(QtPath(path_));
            if (!file_.open(QIODevice::ReadWrite | QIODevice::Unbuffered)) return false;
        }
        // Its name, if any, is ours again, for the owner alone.
        mode_ = 0600;
        return SetFinalMode() && file_.seek(0);
    }

    // Gives the unnamed file the destination's name: at once where the destination does
    // not exist, otherwise a fresh name first that is then renamed over it.
    bool PlaceUnnamed(bool& otherMount) {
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

    QFile file_;
    fs::path destination_;
    fs::path destinationFolder_;
    fs::path folder_;  // where the temporary file is
    fs::path path_;    // the temporary file's name, while it has one
    TemporaryName name_;
    bool onlyNew_ = false;
    int mode_ = 0600;
};

}  // namespace

bool IsRegularFile(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

bool SameFile(const fs::path& a, const fs::path& b) {
    std::error_code error;
    return fs::equivalent(a, b, error) && !error;
}

ReadOutcome ReadWholeFile(const fs::path& path, std::size_t spare, ByteBuffer& out) {
    out = ByteBuffer();
    QFile file;
    if (!OpenRegularFile(path, file)) return ReadOutcome::Unreadable;
    try {
        if (ReadAll(file, spare, out)) return ReadOutcome::Ok;
    } catch (const std::bad_alloc&) {
        out = ByteBuffer();
        return ReadOutcome::OutOfMemory;
    } catch (const std::length_error&) {
        out = ByteBuffer();
        return ReadOutcome::OutOfMemory;
    }
    out = ByteBuffer();
    return ReadOutcome::Unreadable;
}

bool ReadExactly(QIODevice& device, std::uint8_t* out, std::size_t size) {
    while (size > 0) {
        const qint64 got = device.read(reinterpret_cast<char*>(out), static_cast<qint64>(size));
        if (got <= 0) return false;
        out += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

bool WriteAll(QIODevice& device, std::span<const std::uint8_t> data) {
    for (std::size_t done = 0; done < data.size();) {
        const std::size_t piece = std::min(data.size() - done, kPiece);
        if (device.write(reinterpret_cast<const char*>(data.data() + done),
                         static_cast<qint64>(piece)) != static_cast<qint64>(piece)) {
            return false;
        }
        if (auto* file = qobject_cast<QFileDevice*>(&device)) {
            StartWriteback(file->handle(), static_cast<std::uint64_t>(file->pos()) - piece, piece);
        }
        done += piece;
    }
    return true;
}

struct SafeFile::State {
    std::optional<QSaveFile> save;
    std::optional<OwnTemporary> temporary;
    fs::path folder;
    int mode = 0600;
    // The file that the kernel made where a link named none, while it is still the empty
    // file that it made: removed unless the commit replaces it.
    std::optional<fs::path> madeThroughLink;
};

SafeFile::SafeFile() : state_(std::make_unique<State>()) {}
SafeFile::~SafeFile() { Cancel(); }

bool SafeFile::Open(const fs::path& path, FileAccess access, Existing existing) {
    Cancel();
    if (path.empty() || !path.has_filename()) return false;
    if (existing == Existing::Keep) {
        // Only a new name: anything there, a link leading nowhere included, stays.
        std::error_code error;
        if (fs::symlink_status(path, error).type() != fs::file_type::not_found) return false;
        state_->folder = FolderOf(path);
        state_->temporary.emplace();
        if (state_->temporary->Open(path, FinalMode(access, std::nullopt), true)) return true;
        state_->temporary.reset();
        return false;
    }
    const std::optional<LinkTarget> reached = ReachThroughLinks(path);
    if (!reached) return false;
    const fs::path& target = reached->path;
    const bool created = reached->created;
    if (created) state_->madeThroughLink = target;
    // Only a regular file is ever replaced: a folder, a device or a pipe in the way stays.
    std::error_code error;
    const auto kind = fs::symlink_status(target, error).type();
    if (kind != fs::file_type::not_found && kind != fs::file_type::regular) return Cancel(), false;
    state_->folder = FolderOf(target);
    // A file that the kernel just made where a link named none counts as new.
    state_->mode = FinalMode(access, created ? std::nullopt : RegularFileBits(target));
    if (SaveFileServes(target)) {
        state_->save.emplace(QtPath(target));
        if (!state_->save->open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
            state_->save.reset();
            return Cancel(), false;
        }
        // QSaveFile's temporary file is unnamed where the file system offers that; where
        // it is not, ours takes over, whose name is removed when a signal ends the program.
        if (HasNoName(state_->save->handle())) return true;
        state_->save->cancelWriting();
        state_->save.reset();
    }
    state_->temporary.emplace();
    if (state_->temporary->Open(target, state_->mode, false)) return true;
    state_->temporary.reset();
    return Cancel(), false;
}

const fs::path& SafeFile::folder() const { return state_->folder; }

QIODevice& SafeFile::device() {
    if (state_->save) return *state_->save;
    return state_->temporary->device();
}

int SafeFile::handle() const {
    if (state_->save) return state_->save->handle();
    if (state_->temporary) return state_->temporary->device().handle();
    return -1;
}

bool SafeFile::Commit() {
    bool committed = false;
    if (state_->save) {
        // QSaveFile gives the file the bits of the one it replaces, unchecked.
        committed = SetFileBits(state_->save->handle(), state_->mode) && state_->save->commit();
    } else if (state_->temporary) {
        committed = state_->temporary->Commit() == OwnTemporary::Committed::Done;
    }
    state_->save.reset();
    state_->temporary.reset();
    if (committed) state_->madeThroughLink.reset();
    Cancel();
    return committed;
}

void SafeFile::Cancel() {
    if (state_->save && state_->save->isOpen()) state_->save->cancelWriting();
    state_->save.reset();
    state_->temporary.reset();
    if (state_->madeThroughLink) RemoveMadeThroughLink(*state_->madeThroughLink);
    state_->madeThroughLink.reset();
}

namespace {

std::function<std::optional<std::uint64_t>(const fs::path&)>& SpaceOverride() {
    static std::function<std::optional<std::uint64_t>(const fs::path&)> query;
    return query;
}

}  // namespace

std::optional<std::uint64_t> AvailableSpace(const fs::path& folder) {
    if (SpaceOverride()) return SpaceOverride()(folder);
    std::error_code error;
    const fs::space_info info = fs::space(folder, error);
    if (error || info.available == static_cast<std::uintmax_t>(-1)) return std::nullopt;
    return static_cast<std::uint64_t>(info.available);
}

void OverrideAvailableSpace(std::function<std::optional<std::uint64_t>(const fs::path&)> query) {
    SpaceOverride() = std::move(query);
}

struct HeldFile::State {
    std::optional<OwnTemporary> temporary;
};

HeldFile::HeldFile() : state_(std::make_unique<State>()) {}
HeldFile::~HeldFile() { Cancel(); }

bool HeldFile::Open(const fs::path& folder) {
    Cancel();
    folder_ = folder;
    // An empty folder would be the working folder: not a place chosen for content.
    if (folder.empty()) return false;
    state_->temporary.emplace();
    if (state_->temporary->OpenIn(folder)) return true;
    state_->temporary.reset();
    return false;
}

QIODevice& HeldFile::device() { return state_->temporary->device(); }

void HeldFile::Cancel() { state_->temporary.reset(); }

std::uint64_t HeldFile::size() {
    if (!state_->temporary) return 0;
    return static_cast<std::uint64_t>(std::max<qint64>(device().size(), 0));
}

HeldFile::Placed HeldFile::Place(const fs::path& destination,
                                 const std::function<bool(std::uint64_t)>& step) {
    if (!state_->temporary || destination.empty() || !destination.has_filename()) {
        Cancel();
        return Placed::Failed;
    }
    OwnTemporary& held = *state_->temporary;
    const std::optional<LinkTarget> reached = ReachThroughLinks(destination);
    const fs::path target = reached ? reached->path : fs::path();
    const bool created = reached && reached->created;
    std::error_code error;
    const auto kind = fs::symlink_status(target, error).type();
    const qint64 size = held.device().size();
    Placed placed = Placed::Failed;
    if (!reached || (kind != fs::file_type::not_found && kind != fs::file_type::regular) ||
        size < 0) {
        placed = Placed::Failed;
    } else if (OnOneFileSystem(folder_, FolderOf(target))) {
        // Named where it lies: only the sync is left to wait for.
        held.SetDestination(
            target, FinalMode(FileAccess::AsCreated, created ? std::nullopt : RegularFileBits(target)),
            false);
        if (!held.Sync()) placed = Placed::Failed;
        else if (!step(static_cast<std::uint64_t>(size))) placed = Placed::Stopped;
        else {
            switch (held.Commit()) {
                case OwnTemporary::Committed::Done:
                    placed = Placed::Done;
                    break;
                case OwnTemporary::Committed::Failed:
                    placed = Placed::Failed;
                    break;
                case OwnTemporary::Committed::OtherMount:
                    // One file system seen through two mounts (a bind mount): no name can
                    // be given across them, so the content is copied. Its bytes have been
                    // counted already.
                    placed = CopyTo(target, static_cast<std::uint64_t>(size),
                                    [&step](std::uint64_t) { return step(0); });
                    break;
            }
        }
    } else {
        placed = CopyTo(target, static_cast<std::uint64_t>(size), step);
    }
    // An empty file that the kernel made where a link named none, and that nothing
    // replaced, goes again.
    if (created && placed != Placed::Done) RemoveMadeThroughLink(target);
    Cancel();
    return placed;
}

HeldFile::Placed HeldFile::CopyTo(const fs::path& target, std::uint64_t size,
                                  const std::function<bool(std::uint64_t)>& step) {
    if (const auto room = AvailableSpace(FolderOf(target)); room && *room < size) {
        return Placed::NoSpace;
    }
    SafeFile out;
    QIODevice& held = device();
    if (!out.Open(target) || !held.seek(0)) return Placed::Failed;
    ByteBuffer block(static_cast<std::size_t>(std::min<std::uint64_t>(size, kPiece)));
    for (std::uint64_t left = size; left > 0;) {
        const auto take = static_cast<std::size_t>(std::min<std::uint64_t>(left, kPiece));
        if (!ReadExactly(held, block.data(), take) || !WriteAll(out.device(), {block.data(), take}))
            return Placed::Failed;
        left -= take;
        if (!step(take)) return Placed::Stopped;
    }
    return out.Commit() ? Placed::Done : Placed::Failed;
}

bool WriteWholeFile(const fs::path& path, std::span<const std::uint8_t> data, FileAccess access,
                    Existing existing) {
    SafeFile file;
    if (!file.Open(path, access, existing)) return false;
    if (!WriteAll(file.device(), data)) {
        file.Cancel();
        return false;
    }
    return file.Commit();
}

}  // namespace lanxiu
