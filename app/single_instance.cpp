#include "app/single_instance.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QLockFile>
#include <QTimer>
#include <algorithm>
#include <memory>
#include <utility>

namespace lanxiu {
namespace {

// A connection that has not said its message by then is let go.
constexpr int kIdleLimit = 10000;
// Another start holds the lock only for its own check, which kHandOverWait bounds. A lock
// that stays taken longer belongs to a stopped start, or to no start at all: the check
// then runs without it rather than keep the window waiting.
constexpr int kLockWait = 2000;
// An ending program lets a hand-over go unanswered; by the next try it has stopped
// listening.
constexpr int kAttempts = 3;

int Remaining(const QDeadlineTimer& deadline) {
    return static_cast<int>(std::max<qint64>(0, deadline.remainingTime()));
}

HandOverOutcome HandOverBy(const QString& serverName, const QByteArray& message,
                           const QDeadlineTimer& deadline) {
    QLocalSocket socket;
    socket.connectToServer(serverName);
    if (!socket.waitForConnected(Remaining(deadline))) {
        // A full backlog keeps a connection waiting: a listener that does not accept.
        return socket.error() == QLocalSocket::SocketTimeoutError ? HandOverOutcome::Silent
                                                                  : HandOverOutcome::NoInstance;
    }
    if (!PeerIsThisUser(socket.socketDescriptor())) {
        socket.abort();
        return HandOverOutcome::Stranger;
    }
    socket.write(message);
    const QByteArray expected(kHandOverAnswer);
    QByteArray answer;
    for (;;) {
        answer += socket.read(expected.size() - answer.size());
        if (answer.size() >= expected.size()) break;
        if (!socket.waitForReadyRead(Remaining(deadline))) {
            // Still connected: stopped, stuck, or too busy to come forward in time. The
            // window the user asked for opens here rather than not at all.
            return socket.state() == QLocalSocket::ConnectedState ? HandOverOutcome::Silent
                                                                  : HandOverOutcome::Unanswered;
        }
    }
    return answer == expected ? HandOverOutcome::Taken : HandOverOutcome::Unanswered;
}

// What has arrived of a hand-over so far.
struct Received {
    enum class State { Incomplete, Wrong, Whole } state = State::Incomplete;
    QStringList paths;
};

Received ReadHandOver(const QByteArray& bytes) {
    Received read;
    const QByteArray plain(kHandOverMessage), withPaths(kHandOverWithPaths);
    if (bytes == plain) return read.state = Received::State::Whole, read;
    if (plain.startsWith(bytes) || withPaths.startsWith(bytes)) return read;  // a prefix
    read.state = Received::State::Wrong;
    if (!bytes.startsWith(withPaths) || bytes.size() > kHandOverLongest) return read;
    const qsizetype countEnd = bytes.indexOf('\n', withPaths.size());
    const QByteArray count = bytes.mid(withPaths.size(), countEnd - withPaths.size());
    if (count.size() > 6 || (countEnd >= 0 && count.isEmpty())) return read;
    for (const char digit : count)
        if (digit < '0' || digit > '9') return read;
    if (countEnd < 0) return read.state = Received::State::Incomplete, read;
    const int wanted = count.toInt();
    if (wanted < 1 || wanted > kHandOverMostPaths) return read;
    qsizetype at = countEnd + 1;
    while (read.paths.size() < wanted) {
        const qsizetype end = bytes.indexOf('\0', at);
        if (end < 0) return read.state = Received::State::Incomplete, read;
        const QByteArray utf8 = bytes.mid(at, end - at);
        const QString path = QString::fromUtf8(utf8);
        // Only whole, absolute paths: nothing that the running program would read
        // against a folder of its own choosing.
        if (path.isEmpty() || path.toUtf8() != utf8 || !QDir::isAbsolutePath(path)) return read;
        read.paths.append(path);
        at = end + 1;
    }
    if (at != bytes.size()) return read;  // more than the paths counted
    read.state = Received::State::Whole;
    return read;
}

}  // namespace

QByteArray HandOverMessageFor(const QStringList& paths) {
    if (paths.isEmpty()) return QByteArray(kHandOverMessage);
    QByteArray message(kHandOverWithPaths);
    message += QByteArray::number(paths.size()) + '\n';
    for (const QString& path : paths) message += path.toUtf8() + '\0';
    return message;
}

InstancePlace InstancePlaceFor(const QString& settingsDirectory) {
    const QFileInfo info(settingsDirectory);
    QString folder = info.canonicalFilePath();
    if (folder.isEmpty()) folder = QDir::cleanPath(info.absoluteFilePath());
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(PathAsCompared(QDir::homePath()).toUtf8());
    hash.addData(QByteArrayView("\n"));
    hash.addData(PathAsCompared(folder).toUtf8());
    const QString name =
        QStringLiteral("lanxiu-") + QString::fromLatin1(hash.result().toHex().left(32));
    return LocalServerPlaceFor(name);
}

HandOverOutcome HandOver(const QString& serverName, const QStringList& paths) {
    return HandOverBy(serverName, HandOverMessageFor(paths), QDeadlineTimer(kHandOverWait));
}

SingleInstance::SingleInstance(InstancePlace place, BringToFront bringToFront)
    : place_(std::move(place)), bringToFront_(std::move(bringToFront)) {}

bool SingleInstance::Claim(const QStringList& paths) {
    if (place_.serverName.isEmpty()) return true;  // no private place: no guard
    // Two starts at once: the one that gets the lock first listens, the other then
    // finds it and hands over. QLockFile takes over the lock of a start that crashed.
    // Without the lock (a folder that cannot be written) the check still runs.
    QLockFile lock(place_.lockPath);
    static_cast<void>(lock.tryLock(kLockWait));
    // One bound for all tries: the user waits for a window, not for each try.
    const QDeadlineTimer deadline(kHandOverWait);
    const QByteArray message = HandOverMessageFor(paths);
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const HandOverOutcome outcome = HandOverBy(place_.serverName, message, deadline);
        if (outcome == HandOverOutcome::Taken) return false;
        if (outcome != HandOverOutcome::Unanswered) break;
    }
    // Under the lock no start of ours is between its check and its listening: whatever
    // is left under the name is a crashed program's socket, an ending one's, a stopped
    // one's or another user's. A stopped program that wakes up runs on beside this one,
    // unreachable; that is better than a start that ends without a window. A folder at
    // the name stays, and then this start runs without listening.
    QLocalServer::removeServer(place_.serverName);
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    QObject::connect(&server_, &QLocalServer::newConnection, [this] { Serve(); });
    // Once the event loop has ended nothing would answer: a later start that connects
    // then finds no one and starts in its own right.
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, &server_,
                     [this] { server_.close(); });
    // A program that cannot listen still runs; it only cannot be handed over to.
    static_cast<void>(server_.listen(place_.serverName));
    return true;
}

// Each connection may say one hand-over, exactly, and nothing more; anything else ends
// it unanswered. Nothing that arrives is acted on but the bringing forward and the
// paths handed over.
void SingleInstance::Serve() {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        const auto end = [socket] {
            socket->abort();
            socket->deleteLater();
        };
        // Another user (root included, whom the socket's mode does not keep out) gets
        // nothing from this program, not even its window brought forward.
        if (!PeerIsThisUser(socket->socketDescriptor())) {
            end();
            continue;
        }
        QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QTimer::singleShot(kIdleLimit, socket, end);
        auto received = std::make_shared<QByteArray>();
        auto answered = std::make_shared<bool>(false);
        QObject::connect(socket, &QLocalSocket::readyRead, socket,
                         [this, socket, received, answered, end] {
            if (*answered) return;
            // One byte more than the longest hand-over shows a longer one.
            received->append(socket->read(kHandOverLongest + 1 - received->size()));
            const Received read = ReadHandOver(*received);
            if (read.state == Received::State::Wrong) return end();
            if (read.state == Received::State::Incomplete) return;
            *answered = true;
            if (!bringToFront_(read.paths)) return end();
            socket->write(kHandOverAnswer);
            socket->disconnectFromServer();
        });
    }
}

}  // namespace lanxiu
