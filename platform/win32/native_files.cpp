#include "platform/native_files.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>

#include "platform/file_calls.h"
#include "platform/win32/long_path.h"

namespace fs = std::filesystem;

namespace lanxiu {

QString QtPath(const fs::path& path) { return QString::fromStdWString(path.native()); }

fs::path NativePath(const QString& path) { return fs::path(path.toStdWString()); }

bool OpenRegularFile(const fs::path& path, QFile& file) {
    if (path.empty()) return false;
    if (EntryKindThroughLinks(path) != EntryKind::Regular) return false;
    file.setFileName(QtPath(path));
    return file.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

bool SyncToDisk(int fd) { return ::_commit(fd) == 0; }

void CloseFile(int fd) { ::_close(fd); }

// Every temporary file carries a name here.
bool OffersUnnamedFiles() { return false; }

// Windows renames no file that is open.
bool RenamesOpenFiles() { return false; }

int OpenUnnamedFile(const fs::path&) { return -1; }

bool HasNoName(int) { return false; }

// The file is marked for deletion on its own handle as soon as it is made: Windows
// removes it when the last handle closes, also when the process is ended from the Task
// Manager or crashes, so that no half-written or plain content stays under a name. It is
// hidden and temporary meanwhile (Explorer shows it not, the cache keeps it). Commit
// takes the mark away (KeepWhenClosed) only once the file is whole.
NewFile CreateNewFile(const fs::path& path) {
    NewFile made;
    // DELETE for the mark on this handle; no FILE_SHARE_DELETE, so that no one else, the
    // sweep of another writer in the same folder included, can remove the file while it
    // is written (RemoveIfUnheld relies on that).
    const std::wstring name = LongPathForm(path);
    const HANDLE handle = ::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                                        FILE_SHARE_READ, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        made.taken = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
        return made;
    }
    FILE_DISPOSITION_INFO dispose{};
    dispose.DeleteFile = TRUE;
    // Without the mark the file would outlive a forced end: it is not used at all.
    if (!::SetFileInformationByHandle(handle, FileDispositionInfo, &dispose, sizeof dispose)) {
        ::CloseHandle(handle);
        ::DeleteFileW(name.c_str());
        return made;
    }
    made.fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDWR | _O_BINARY);
    if (made.fd < 0) ::CloseHandle(handle);  // marked: it goes with the handle
    return made;
}

bool KeepWhenClosed(int fd) {
    const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    if (handle == INVALID_HANDLE_VALUE) return false;
    FILE_DISPOSITION_INFO keep{};
    keep.DeleteFile = FALSE;
    if (!::SetFileInformationByHandle(handle, FileDispositionInfo, &keep, sizeof keep)) return false;
    // An ordinary file from now on: the times as they are (0), no attribute but normal.
    FILE_BASIC_INFO basic{};
    basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    return ::SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic) != 0;
}

Naming NameUnnamedFile(int, const fs::path&) { return Naming::Failed; }

std::error_code MoveToNewName(const fs::path& from, const fs::path& to) {
    // Without MOVEFILE_REPLACE_EXISTING a name that is taken stays as it is.
    if (::MoveFileExW(LongPathForm(from).c_str(), LongPathForm(to).c_str(), 0)) return {};
    switch (::GetLastError()) {
        case ERROR_ALREADY_EXISTS:
        case ERROR_FILE_EXISTS: return std::make_error_code(std::errc::file_exists);
        case ERROR_NOT_SAME_DEVICE: return std::make_error_code(std::errc::cross_device_link);
        case ERROR_ACCESS_DENIED: return std::make_error_code(std::errc::permission_denied);
        default: return std::make_error_code(std::errc::io_error);
    }
}

std::optional<LinkTarget> ReachThroughLinks(const fs::path& path) {
    // Windows' links need rights that a desktop user rarely has; they are followed as
    // the file system spells them.
    fs::path target = path;
    for (int hop = 0; hop < 40; ++hop) {
        std::error_code error;
        if (!fs::is_symlink(fs::symlink_status(target, error))) break;
        const fs::path next = fs::read_symlink(target, error);
        if (error) break;
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
    return LinkTarget{target, false};
}

std::optional<int> FileCreationMask() { return std::nullopt; }

std::optional<int> RegularFileBits(const fs::path&) { return std::nullopt; }

bool SetFileBits(int, int) { return true; }

bool OnOneFileSystem(const fs::path& a, const fs::path& b) {
    std::error_code errorA, errorB;
    const fs::path rootA = fs::absolute(a, errorA).root_name();
    const fs::path rootB = fs::absolute(b, errorB).root_name();
    return !errorA && !errorB && QtPath(rootA).compare(QtPath(rootB), Qt::CaseInsensitive) == 0;
}

// An open file cannot be removed by another process on Windows: the handle holds it.
bool LockNewFile(int) { return true; }

// Fails for a file that a running writer has open.
void RemoveIfUnheld(const fs::path& path) { ::DeleteFileW(LongPathForm(path).c_str()); }

void RemoveFileInHandler(const fs::path::value_type* name) {
    // No allocation here: the long form of a full drive path is built in place; where it
    // does not serve (a "/" in the name), the path as it stands.
    static wchar_t longName[4 + 32768];
    const std::size_t length = ::wcslen(name);
    if (length >= 3 && length < 32768 && name[1] == L':' && name[2] == L'\\') {
        ::wcscpy(longName, L"\\\\?\\");
        ::wcscpy(longName + 4, name);
        if (::DeleteFileW(longName)) return;
    }
    ::DeleteFileW(name);
}

}  // namespace lanxiu
