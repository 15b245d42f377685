#include "fileio/whole_file.h"

#include <QSaveFile>
#include <algorithm>
#include <cerrno>
#include <new>
#include <optional>
#include <random>
#include <stdexcept>
#include <system_error>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "runtime/large_memory.h"
#include "runtime/writeback.h"

namespace fs = std::filesystem;

namespace lanxiu {
namespace {

constexpr std::size_t kPiece = 8 << 20;

// QSaveFile names its temporary file after the destination plus a few characters;
// beyond this many bytes (or characters, on Windows) of the destination's name that
// temporary name would pass the file system's limit of 255.
constexpr std::size_t kLongestNameForSaveFile = 240;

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

// Whether Qt can name the path without losing a byte of it.
bool QtCanName(const fs::path& path) {
#ifdef _WIN32
    (void)path;
    return true;
#else
    const std::string& bytes = path.native();
    return QFile::encodeName(QFile::decodeName(QByteArray::fromStdString(bytes))).toStdString() ==
           bytes;
#endif
}

// Bytes on Linux, UTF-16 units on Windows: the units that the name limit counts.
std::size_t NameLength(const fs::path& path) { return path.filename().native().size(); }

bool SyncToDisk(int fd) {
#ifdef _WIN32
    return ::_commit(fd) == 0;
#else
    return ::fdatasync(fd) == 0;
#endif
}

// A temporary file with a short name of its own in the destination's folder, created by
// native name, for destinations that QSaveFile cannot serve: names too long for its
// temporary name, and (on Linux) names that are not valid UTF-8.
class ShortNameTemporary {
public:
    ~ShortNameTemporary() { Cancel(); }

    bool Open(const fs::path& destination) {
        std::random_device random;
        const fs::path folder = destination.parent_path().empty() ? fs::path(".")
                                                                  : destination.parent_path();
        for (int attempt = 0; attempt < 16; ++attempt) {
            char name[32];
            std::snprintf(name, sizeof name, ".lanxiu-%08x.tmp", random());
            const fs::path candidate = folder / name;
#ifdef _WIN32
            const int fd = ::_wopen(candidate.c_str(), _O_CREAT | _O_EXCL | _O_RDWR | _O_BINARY,
                                    _S_IREAD | _S_IWRITE);
#else
            const int fd = ::open(candidate.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0666);
#endif
            if (fd < 0) {
                if (errno == EEXIST) continue;
                return false;
            }
            path_ = candidate;
#ifndef _WIN32
            // The replacement keeps the permissions of the file that it replaces.
            struct stat old{};
            if (::stat(destination.c_str(), &old) == 0) ::fchmod(fd, old.st_mode & 07777);
#endif
            if (!file_.open(fd, QIODevice::ReadWrite | QIODevice::Unbuffered,
                            QFileDevice::AutoCloseHandle)) {
#ifdef _WIN32
                ::_close(fd);
#else
                ::close(fd);
#endif
                Cancel();
                return false;
            }
            destination_ = destination;
            return true;
        }
        return false;
    }

    QFile& device() { return file_; }

    bool Commit() {
        const bool synced = file_.flush() && SyncToDisk(file_.handle());
        file_.close();
        std::error_code error;
        if (!synced) return Cancel(), false;
        fs::rename(path_, destination_, error);
        if (error) return Cancel(), false;
        path_.clear();
        return true;
    }

    void Cancel() {
        if (file_.isOpen()) file_.close();
        if (!path_.empty()) {
            std::error_code error;
            fs::remove(path_, error);
            path_.clear();
        }
    }

private:
    QFile file_;
    fs::path path_;
    fs::path destination_;
};

}  // namespace

QString QtPath(const fs::path& path) {
#ifdef _WIN32
    return QString::fromStdWString(path.native());
#else
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
#endif
}

fs::path NativePath(const QString& path) {
#ifdef _WIN32
    return fs::path(path.toStdWString());
#else
    return fs::path(QFile::encodeName(path).toStdString());
#endif
}

bool IsRegularFile(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

bool SameFile(const fs::path& a, const fs::path& b) {
    std::error_code error;
    return fs::equivalent(a, b, error) && !error;
}

bool OpenRegularFile(const fs::path& path, QFile& file) {
    if (path.empty()) return false;
#ifdef _WIN32
    if (!IsRegularFile(path)) return false;
    file.setFileName(QtPath(path));
    return file.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
#else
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
#endif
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
    std::optional<ShortNameTemporary> temporary;
};

SafeFile::SafeFile() : state_(std::make_unique<State>()) {}
SafeFile::~SafeFile() { Cancel(); }

bool SafeFile::Open(const fs::path& path) {
    Cancel();
    if (path.empty() || !path.has_filename()) return false;
    // Only a regular file is ever replaced: a folder, a device or a pipe in the way stays.
    std::error_code error;
    const auto kind = fs::status(path, error).type();
    if (kind != fs::file_type::not_found && kind != fs::file_type::regular) return false;
    if (QtCanName(path) && NameLength(path) <= kLongestNameForSaveFile) {
        state_->save.emplace(QtPath(path));
        if (state_->save->open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return true;
        state_->save.reset();
        return false;
    }
    state_->temporary.emplace();
    if (state_->temporary->Open(path)) return true;
    state_->temporary.reset();
    return false;
}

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
    if (state_->save) committed = state_->save->commit();
    else if (state_->temporary) committed = state_->temporary->Commit();
    state_->save.reset();
    state_->temporary.reset();
    return committed;
}

void SafeFile::Cancel() {
    if (state_->save && state_->save->isOpen()) state_->save->cancelWriting();
    state_->save.reset();
    state_->temporary.reset();
}

bool WriteWholeFile(const fs::path& path, std::span<const std::uint8_t> data) {
    SafeFile file;
    if (!file.Open(path)) return false;
    if (!WriteAll(file.device(), data)) {
        file.Cancel();
        return false;
    }
    return file.Commit();
}

}  // namespace lanxiu
