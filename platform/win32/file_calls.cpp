#include "platform/file_calls.h"

#include <windows.h>

#include "platform/win32/long_path.h"

namespace lanxiu {
namespace fs = std::filesystem;
namespace {

bool NotFound(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
           error == ERROR_INVALID_NAME || error == ERROR_BAD_NETPATH ||
           error == ERROR_BAD_NET_NAME || error == ERROR_INVALID_DRIVE;
}

std::optional<WIN32_FILE_ATTRIBUTE_DATA> Attributes(const fs::path& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(LongPathForm(path).c_str(), GetFileExInfoStandard, &data))
        return std::nullopt;
    return data;
}

EntryKind KindFromAttributes(const fs::path& path) {
    const auto data = Attributes(path);
    if (!data) return NotFound(::GetLastError()) ? EntryKind::Missing : EntryKind::Unknown;
    if (data->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return EntryKind::Folder;
    if (data->dwFileAttributes & FILE_ATTRIBUTE_DEVICE) return EntryKind::Other;
    return EntryKind::Regular;
}

// An open handle for looking only: no right to the content, so that no sharing rule of
// another writer stands in the way; a folder opens too.
HANDLE OpenToLook(const fs::path& path) {
    return ::CreateFileW(LongPathForm(path).c_str(), FILE_READ_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

std::error_code FromWin32(DWORD error) {
    if (error == ERROR_NOT_SAME_DEVICE) return std::make_error_code(std::errc::cross_device_link);
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)
        return std::make_error_code(std::errc::file_exists);
    if (NotFound(error)) return std::make_error_code(std::errc::no_such_file_or_directory);
    if (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION)
        return std::make_error_code(std::errc::permission_denied);
    return std::error_code(static_cast<int>(error), std::system_category());
}

}  // namespace

// As the C library's stat did before: a link counts as what it stands for.
EntryKind EntryKindOf(const fs::path& path) { return KindFromAttributes(path); }

EntryKind EntryKindThroughLinks(const fs::path& path) { return KindFromAttributes(path); }

std::optional<std::uint64_t> FileSizeAt(const fs::path& path) {
    const auto data = Attributes(path);
    if (!data || (data->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return std::nullopt;
    return (static_cast<std::uint64_t>(data->nFileSizeHigh) << 32) | data->nFileSizeLow;
}

bool RemoveFileAt(const fs::path& path) { return ::DeleteFileW(LongPathForm(path).c_str()) != 0; }

std::error_code RenameReplacing(const fs::path& from, const fs::path& to) {
    if (::MoveFileExW(LongPathForm(from).c_str(), LongPathForm(to).c_str(),
                      MOVEFILE_REPLACE_EXISTING))
        return {};
    return FromWin32(::GetLastError());
}

void ForEachNameIn(const fs::path& folder, const std::function<void(const fs::path&)>& each) {
    std::wstring pattern = LongPathForm(folder);
    if (!pattern.empty() && pattern.back() != L'\\') pattern += L'\\';
    pattern += L'*';
    WIN32_FIND_DATAW found{};
    const HANDLE search = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found,
                                             FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") each(fs::path(name));
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
}

std::optional<std::uint64_t> FreeBytesAt(const fs::path& folder) {
    std::wstring at = LongPathForm(folder);
    if (!at.empty() && at.back() != L'\\') at += L'\\';
    ULARGE_INTEGER available{};
    if (!::GetDiskFreeSpaceExW(at.c_str(), &available, nullptr, nullptr)) return std::nullopt;
    return static_cast<std::uint64_t>(available.QuadPart);
}

bool SameEntry(const fs::path& a, const fs::path& b) {
    const HANDLE first = OpenToLook(a);
    if (first == INVALID_HANDLE_VALUE) return false;
    const HANDLE second = OpenToLook(b);
    bool same = false;
    if (second != INVALID_HANDLE_VALUE) {
        BY_HANDLE_FILE_INFORMATION one{}, other{};
        same = ::GetFileInformationByHandle(first, &one) &&
               ::GetFileInformationByHandle(second, &other) &&
               one.dwVolumeSerialNumber == other.dwVolumeSerialNumber &&
               one.nFileIndexHigh == other.nFileIndexHigh &&
               one.nFileIndexLow == other.nFileIndexLow;
        ::CloseHandle(second);
    }
    ::CloseHandle(first);
    return same;
}

bool MakeFolders(const fs::path& folder) {
    const EntryKind kind = EntryKindThroughLinks(folder);
    if (kind == EntryKind::Folder) return true;
    if (kind != EntryKind::Missing) return false;
    const fs::path parent = folder.parent_path();
    if (!parent.empty() && parent != folder && !MakeFolders(parent)) return false;
    if (::CreateDirectoryW(LongPathForm(folder).c_str(), nullptr)) return true;
    // Made meanwhile by someone else is as good.
    return EntryKindThroughLinks(folder) == EntryKind::Folder;
}

}  // namespace lanxiu
