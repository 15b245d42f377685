#include "platform/file_calls.h"

#include <unistd.h>

namespace lanxiu {
namespace fs = std::filesystem;
namespace {

EntryKind KindOf(const fs::file_status& status) {
    switch (status.type()) {
        case fs::file_type::not_found: return EntryKind::Missing;
        case fs::file_type::regular: return EntryKind::Regular;
        case fs::file_type::directory: return EntryKind::Folder;
        case fs::file_type::symlink: return EntryKind::Link;
        case fs::file_type::none:
        case fs::file_type::unknown: return EntryKind::Unknown;
        default: return EntryKind::Other;
    }
}

}  // namespace

EntryKind EntryKindOf(const fs::path& path) {
    std::error_code error;
    return KindOf(fs::symlink_status(path, error));
}

EntryKind EntryKindThroughLinks(const fs::path& path) {
    std::error_code error;
    return KindOf(fs::status(path, error));
}

std::optional<std::uint64_t> FileSizeAt(const fs::path& path) {
    std::error_code error;
    const std::uintmax_t size = fs::file_size(path, error);
    if (error) return std::nullopt;
    return static_cast<std::uint64_t>(size);
}

// unlink never removes a folder.
bool RemoveFileAt(const fs::path& path) { return ::unlink(path.c_str()) == 0; }

std::error_code RenameReplacing(const fs::path& from, const fs::path& to) {
    std::error_code error;
    fs::rename(from, to, error);
    return error;
}

void ForEachNameIn(const fs::path& folder, const std::function<void(const fs::path&)>& each) {
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        each(it->path().filename());
}

std::optional<std::uint64_t> FreeBytesAt(const fs::path& folder) {
    std::error_code error;
    const fs::space_info info = fs::space(folder, error);
    if (error || info.available == static_cast<std::uintmax_t>(-1)) return std::nullopt;
    return static_cast<std::uint64_t>(info.available);
}

bool SameEntry(const fs::path& a, const fs::path& b) {
    std::error_code error;
    return fs::equivalent(a, b, error) && !error;
}

bool MakeFolders(const fs::path& folder) {
    std::error_code error;
    fs::create_directories(folder, error);
    return EntryKindThroughLinks(folder) == EntryKind::Folder;
}

}  // namespace lanxiu
