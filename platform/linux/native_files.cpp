#include "platform/native_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace fs = std::filesystem;

namespace lanxiu {
namespace {

// The name under /proc through which the open file fd is reached.
struct SelfName {
    explicit SelfName(int fd) { std::snprintf(text, sizeof text, "/proc/self/fd/%d", fd); }
    char text[40];
};

}  // namespace

QString QtPath(const fs::path& path) {
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
}

fs::path NativePath(const QString& path) { return fs::path(QFile::encodeName(path).toStdString()); }

bool OpenRegularFile(const fs::path& path, QFile& file) {
    if (path.empty()) return false;
    // O_NONBLOCK keeps the open of a named pipe from waiting for a writer; the type is
    // then checked on what was opened, so nothing can be swapped in between.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info{};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (!file.open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered,
                   QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

bool SyncToDisk(int fd) { return ::fdatasync(fd) == 0; }

void CloseFile(int fd) { ::close(fd); }

bool OffersUnnamedFiles() { return true; }

bool RenamesOpenFiles() { return true; }

int OpenUnnamedFile(const fs::path& folder) {
    return ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
}

bool HasNoName(int fd) {
    struct stat info{};
    return fd >= 0 && ::fstat(fd, &info) == 0 && info.st_nlink == 0;
}

NewFile CreateNewFile(const fs::path& path) {
    NewFile made;
    made.fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0600);
    made.taken = made.fd < 0 && errno == EEXIST;
    return made;
}

Naming NameUnnamedFile(int fd, const fs::path& path) {
    const auto failed = [] {
        return errno == EEXIST ? Naming::Taken : errno == EXDEV ? Naming::OtherMount : Naming::Failed;
    };
    // Through /proc, or without it the file itself, where the process may.
    const SelfName self(fd);
    if (::linkat(AT_FDCWD, self.text, AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        return Naming::Done;
    }
    if (errno == EEXIST || errno == EXDEV) return failed();
    if (::linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0) return Naming::Done;
    return failed();
}

std::error_code MoveToNewName(const fs::path& from, const fs::path& to) {
    // link never replaces; rename would.
    if (::link(from.c_str(), to.c_str()) != 0) return std::error_code(errno, std::generic_category());
    std::error_code ignored;
    fs::remove(from, ignored);
    return {};
}

std::optional<LinkTarget> ReachThroughLinks(const fs::path& path) {
    struct stat entry{};
    if (::lstat(path.c_str(), &entry) != 0) {
        // Nothing there: the file is made at path. A missing folder fails at the open.
        if (errno == ENOENT || errno == ENOTDIR) return LinkTarget{path, false};
        return std::nullopt;
    }
    if (!S_ISLNK(entry.st_mode)) return LinkTarget{path, false};
    bool created = false;
    int fd = ::open(path.c_str(), O_PATH | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0600);
        created = fd >= 0;
    }
    if (fd < 0) return std::nullopt;
    const SelfName self(fd);
    std::error_code error;
    fs::path reached = fs::read_symlink(self.text, error);
    struct stat info{};
    const bool known = !error && reached.is_absolute() && ::fstat(fd, &info) == 0;
    ::close(fd);
    // The name that the kernel gives must still lead to the file that it reached.
    struct stat there{};
    if (!known || ::lstat(reached.c_str(), &there) != 0 || there.st_dev != info.st_dev ||
        there.st_ino != info.st_ino) {
        if (created) ::unlink(reached.c_str());
        return std::nullopt;
    }
    return LinkTarget{reached, created};
}

std::optional<int> FileCreationMask() {
    // As the kernel keeps it: reading it through umask() would change it for a moment,
    // for every thread.
    constexpr int kFailClosed = 077;
    const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return kFailClosed;
    char buffer[4096];
    const ssize_t got = ::read(fd, buffer, sizeof buffer - 1);
    ::close(fd);
    if (got <= 0) return kFailClosed;
    buffer[got] = '\0';
    const char* line = std::strstr(buffer, "\nUmask:");
    if (line == nullptr) return kFailClosed;
    char* end = nullptr;
    const unsigned long mask = std::strtoul(line + 7, &end, 8);
    if (end == line + 7 || mask > 0777) return kFailClosed;
    return static_cast<int>(mask);
}

std::optional<int> RegularFileBits(const fs::path& path) {
    struct stat old{};
    if (::lstat(path.c_str(), &old) != 0 || !S_ISREG(old.st_mode)) return std::nullopt;
    return static_cast<int>(old.st_mode & 0777);
}

bool SetFileBits(int fd, int bits) { return ::fchmod(fd, static_cast<mode_t>(bits)) == 0; }

bool OnOneFileSystem(const fs::path& a, const fs::path& b) {
    struct stat infoA{}, infoB{};
    return ::stat(a.c_str(), &infoA) == 0 && ::stat(b.c_str(), &infoB) == 0 &&
           infoA.st_dev == infoB.st_dev;
}

// A file with a name stays here; what a killed writer leaves goes with the next sweep.
bool KeepWhenClosed(int) { return true; }

bool LockNewFile(int fd) { return ::flock(fd, LOCK_EX | LOCK_NB) == 0; }

void RemoveIfUnheld(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat info{};
    struct stat named{};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::lstat(path.c_str(), &named) == 0 &&
        named.st_dev == info.st_dev && named.st_ino == info.st_ino) {
        ::unlink(path.c_str());
    }
    ::close(fd);
}

void RemoveFileInHandler(const fs::path::value_type* name) { ::unlink(name); }

}  // namespace lanxiu
