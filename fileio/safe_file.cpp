#include "fileio/safe_file.h"

#include <QSaveFile>
#include <algorithm>
#include <optional>
#include <system_error>

#include "fileio/own_temporary.h"
#include "platform/file_calls.h"
#include "platform/native_files.h"
#include "platform/writeback.h"

namespace fs = std::filesystem;

namespace lanxiu {

using fileio_detail::FinalMode;
using fileio_detail::FolderOf;
using fileio_detail::kPiece;
using fileio_detail::OwnTemporary;
using fileio_detail::RemoveMadeThroughLink;

namespace {

// Whether QSaveFile can write the file at path, the end of its symbolic links: it is
// handed names as Qt strings, and names its temporary file after the destination. Where
// the system offers no unnamed files (Windows) every temporary file has a name, and
// QSaveFile's cannot be given over for removal when a signal ends the program: our own
// temporary file serves every name there.
bool SaveFileServes(const fs::path& path) {
    if (!OffersUnnamedFiles()) return false;
    // QSaveFile's temporary name is the destination's plus a few characters; beyond this
    // many bytes of the destination's name it would pass the file system's limit of 255.
    constexpr std::size_t kLongestName = 240;
    // Qt must name the path without losing a byte of it.
    return path.filename().native().size() <= kLongestName &&
           NativePath(QtPath(path)).native() == path.native();
}

}  // namespace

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
        if (EntryKindOf(path) != EntryKind::Missing) return false;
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
    const EntryKind kind = EntryKindOf(target);
    if (kind != EntryKind::Missing && kind != EntryKind::Regular) return Cancel(), false;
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
