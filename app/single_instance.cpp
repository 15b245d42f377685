#include "app/single_instance.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QTimer>
#include <memory>
#include <utility>

namespace lanxiu {
namespace {

// A running program accepts a connection at once, also while it is busy starting.
constexpr int kConnectWait = 3000;
// A program still building its window reads the message when its event loop runs; one
// that stays connected without answering for this long is busy, not gone.
constexpr int kAnswerWait = 10000;
// A connection that has not said its message by then is let go.
constexpr int kIdleLimit = 10000;
// Another start holds the lock only for its own check.
constexpr int kLockWait = 30000;
// An ending program lets a hand-over go unanswered; by the next try it has stopped
// listening.
constexpr int kAttempts = 3;

}  // namespace

InstancePlace InstancePlaceFor(const QString& settingsDirectory) {
    const QFileInfo info(settingsDirectory);
    QString folder = info.canonicalFilePath();
    if (folder.isEmpty()) folder = QDir::cleanPath(info.absoluteFilePath());
    QString home = QDir::homePath();
#ifdef Q_OS_WIN
    // Windows' names ignore case: C:\Tools and c:\tools are one folder.
    folder = folder.toCaseFolded();
    home = home.toCaseFolded();
#endif
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(home.toUtf8());
    hash.addData(QByteArrayView("\n"));
    hash.addData(folder.toUtf8());
    const QString name =
        QStringLiteral("lanxiu-") + QString::fromLatin1(hash.result().toHex().left(32));
#ifdef Q_OS_WIN
    // A pipe's name; the user's temporary folder is their own.
    return {name, QDir::temp().filePath(name + QStringLiteral(".lock"))};
#else
    // A socket's name is a path that anyone could take in the shared temporary folder;
    // the runtime folder is the user's alone.
    QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty()) runtime = QDir::tempPath();
    const QString path = QDir(runtime).filePath(name);
    return {path, path + QStringLiteral(".lock")};
#endif
}

HandOverOutcome HandOver(const QString& serverName) {
    QLocalSocket socket;
    socket.connectToServer(serverName);
    if (!socket.waitForConnected(kConnectWait)) return HandOverOutcome::NoInstance;
    socket.write(kHandOverMessage);
    const QByteArray expected(kHandOverAnswer);
    QByteArray answer;
    while (answer.size() < expected.size()) {
        if (!socket.waitForReadyRead(kAnswerWait)) {
            // Still connected: a program busy starting, which reads the message when it can.
            return socket.state() == QLocalSocket::ConnectedState ? HandOverOutcome::Taken
                                                                  : HandOverOutcome::Unanswered;
        }
        answer += socket.read(expected.size() - answer.size());
    }
    return answer == expected ? HandOverOutcome::Taken : HandOverOutcome::Unanswered;
}

SingleInstance::SingleInstance(InstancePlace place, std::function<bool()> bringToFront)
    : place_(std::move(place)), bringToFront_(std::move(bringToFront)) {}

bool SingleInstance::Claim() {
    // Two starts at once: the one that gets the lock first listens, the other then
    // finds it and hands over. QLockFile takes over the lock of a start that crashed.
    // Without the lock (a folder that cannot be written) the check still runs.
    QLockFile lock(place_.lockPath);
    static_cast<void>(lock.tryLock(kLockWait));
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const HandOverOutcome outcome = HandOver(place_.serverName);
        if (outcome == HandOverOutcome::Taken) return false;
        if (outcome == HandOverOutcome::NoInstance) break;
    }
    // Under the lock no start of ours is between its check and its listening: whatever
    // is left under the name is a crashed program's socket, or an ending one's.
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

// Each connection may say the hand-over message, exactly, and nothing more; anything
// else ends it unanswered. Nothing that arrives is acted on but the bringing forward.
void SingleInstance::Serve() {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        const auto end = [socket] {
            socket->abort();
            socket->deleteLater();
        };
        QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QTimer::singleShot(kIdleLimit, socket, end);
        auto received = std::make_shared<QByteArray>();
        QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket, received, end] {
            const QByteArray expected(kHandOverMessage);
            if (received->size() >= expected.size()) return;  // answered already
            // One byte more than the message needs shows a longer one.
            received->append(socket->read(expected.size() - received->size() + 1));
            if (!expected.startsWith(*received)) return end();
            if (received->size() < expected.size()) return;
            if (!bringToFront_()) return end();
            socket->write(kHandOverAnswer);
            socket->disconnectFromServer();
        });
    }
}

}  // namespace lanxiu
