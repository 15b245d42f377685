#include "platform/local_server.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <cerrno>

#include "platform/linux/private_folder.h"

namespace lanxiu {

bool MakePrivateFolder(const QString& folder) {
    if (folder.isEmpty()) return false;
    // No trailing '/': with one, the kernel would follow a link in the folder's place.
    const QByteArray path = QFile::encodeName(QDir::cleanPath(folder));
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) return false;
    // What is checked is what was opened: a link in the folder's place is refused by
    // the kernel, not resolved here.
    const int descriptor =
        ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0) return false;
    struct stat status {};
    const bool ours = ::fstat(descriptor, &status) == 0 && S_ISDIR(status.st_mode) &&
                      status.st_uid == ::geteuid() && (status.st_mode & 077) == 0;
    ::close(descriptor);
    return ours;
}

QString PrivateInstanceFolder(const QString& runtimeFolder, const QString& temporaryFolder) {
    if (!runtimeFolder.isEmpty() && MakePrivateFolder(runtimeFolder)) return runtimeFolder;
    if (temporaryFolder.isEmpty()) return {};
    const QString own =
        QDir(temporaryFolder).filePath(QStringLiteral("lanxiu-%1").arg(::geteuid()));
    return MakePrivateFolder(own) ? own : QString();
}

QString PathAsCompared(const QString& path) { return path; }

LocalServerPlace LocalServerPlaceFor(const QString& name) {
    const QString guard = PrivateInstanceFolder(
        QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation), QDir::tempPath());
    if (guard.isEmpty()) return {};
    const QString path = QDir(guard).filePath(name);
    return {path, path + QStringLiteral(".lock")};
}

// A socket's mode keeps other users out of it, but not root, nor a socket that someone
// else made where ours should be; the kernel's record of who listens or connects decides.
bool PeerIsThisUser(qintptr socketDescriptor) {
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(static_cast<int>(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &peer,
                        &size) == 0 &&
           peer.uid == ::geteuid();
}

}  // namespace lanxiu
