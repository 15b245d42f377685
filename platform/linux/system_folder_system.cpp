#include "platform/system_folder_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <cerrno>
#include <cstdio>

#include "platform/linux/rename_if_name_free.h"

namespace lanxiu {
namespace fs = std::filesystem;
namespace {

bool Writable(const fs::path& path, int mode) {
    // The effective ids decide what the program may do, as for the rename itself.
    return ::faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS) == 0;
}

bool IsMountRoot(const fs::path& folder) {
    // The root of the tree ("/", also inside a chroot, where the mount table does not
    // know it) is its own parent; the root of another file system sits on a device
    // other than its parent's. A bind mount of a folder of the same file system shows
    // in neither, only in the mount table below.
    struct stat self{};
    struct stat above{};
    if (::stat(folder.c_str(), &self) == 0 && ::stat((folder / "..").c_str(), &above) == 0 &&
        (self.st_dev != above.st_dev || self.st_ino == above.st_ino)) {
        return true;
    }
    const QString path = QFile::decodeName(QByteArray::fromStdString(folder.native()));
    const QStorageInfo storage(path);
    return storage.isValid() && storage.rootPath() == QFileInfo(path).canonicalFilePath();
}

// Whether the user may rename folder within parent. A folder or parent without a
// single write bit counts as read-only also for root, as the read-only attribute does
// on Windows.
bool MayRename(const fs::path& folder, const struct stat& self, const fs::path& parent) {
    if ((self.st_mode & 0222) == 0 || !Writable(folder, W_OK)) return false;
    struct stat above{};
    if (::stat(parent.c_str(), &above) != 0) return false;
    if ((above.st_mode & 0222) == 0 || !Writable(parent, W_OK | X_OK)) return false;
    // In a sticky folder (/tmp) only the owners of the entry or of the folder rename it.
    const uid_t user = ::geteuid();
    if ((above.st_mode & S_ISVTX) != 0 && user != 0 && user != self.st_uid &&
        user != above.st_uid)
        return false;
    return true;
}

}  // namespace

PathFacts SystemFolderSystem::Inspect(const fs::path& path) {
    PathFacts facts;
    struct stat self{};
    if (path.empty() || ::lstat(path.c_str(), &self) != 0 || !S_ISDIR(self.st_mode)) return facts;
    const fs::path parent = path.has_relative_path() ? path.parent_path() : path;
    const fs::path parentOrHere = parent.empty() ? fs::path(".") : parent;
    facts.volumeRoot = IsMountRoot(path);
    const long nameMax = ::pathconf(parentOrHere.c_str(), _PC_NAME_MAX);
    if (nameMax > 0) facts.maxNameLength = static_cast<std::size_t>(nameMax);
    facts.readOnly = !MayRename(path, self, parentOrHere);
    return facts;
}

bool SystemFolderSystem::Rename(const fs::path& from, const fs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    // EINVAL: the file system does not know the flag (or the rename is impossible anyway,
    // which the fallback then finds out for itself); ENOSYS: the kernel predates it.
    if (errno != EINVAL && errno != ENOSYS) return false;
    return RenameIfNameFree(from, to);
}

bool RenameIfNameFree(const fs::path& from, const fs::path& to) {
    struct stat taken{};
    // Only a clear "nothing there" lets the rename go ahead: a plain rename would put a
    // folder in the place of an empty one.
    if (::lstat(to.c_str(), &taken) == 0 || errno != ENOENT) return false;
    return ::rename(from.c_str(), to.c_str()) == 0;
}

}  // namespace lanxiu
