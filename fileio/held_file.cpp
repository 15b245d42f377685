#include "fileio/held_file.h"

#include <algorithm>
#include <optional>
#include <system_error>

#include "fileio/file_reading.h"
#include "fileio/own_temporary.h"
#include "platform/file_calls.h"
#include "platform/native_files.h"

namespace fs = std::filesystem;

namespace lanxiu {

using fileio_detail::FinalMode;
using fileio_detail::FolderOf;
using fileio_detail::kPiece;
using fileio_detail::OwnTemporary;
using fileio_detail::RemoveMadeThroughLink;

namespace {

std::function<std::optional<std::uint64_t>(const fs::path&)>& SpaceOverride() {
    static std::function<std::optional<std::uint64_t>(const fs::path&)> query;
    return query;
}

}  // namespace

std::optional<std::uint64_t> AvailableSpace(const fs::path& folder) {
    if (SpaceOverride()) return SpaceOverride()(folder);
    return FreeBytesAt(folder);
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
    const EntryKind kind = EntryKindOf(target);
    const qint64 size = held.device().size();
    Placed placed = Placed::Failed;
    if (!reached || (kind != EntryKind::Missing && kind != EntryKind::Regular) ||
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

}  // namespace lanxiu
