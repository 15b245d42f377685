// One running program per settings folder and user: the names that decide "the same
// program", the hand-over between two instances in this process (a later start on a
// thread of its own, as it blocks), what the server refuses, a crashed instance's
// socket, the window coming forward, and the real program started twice.
#include "app/single_instance.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <functional>
#include <optional>
#include <thread>

#include "app/startup.h"
#include "window_fixture.h"

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace lanxiu {
namespace {

// Serves the GUI thread's events until done holds. The bound only keeps a broken
// hand-over from hanging the test.
bool ServeUntil(const std::function<bool()>& done) { return QTest::qWaitFor(done, 60000); }

// Runs f on a thread of its own while this one serves its events, as a later start in
// another process would run beside the first's event loop.
template <typename F>
auto Beside(F f) {
    std::optional<decltype(f())> result;
    std::atomic<bool> finished = false;
    std::thread other([&] {
        result.emplace(f());
        finished = true;
    });
    EXPECT_TRUE(ServeUntil([&] { return finished.load(); }));
    other.join();
    return *result;
}

class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    InstancePlace Place() const {
        const QString server = dir.filePath("server");
        return {server, server + ".lock"};
    }
    bool ClaimBeside() {
        return Beside([this] { return SingleInstance(Place(), [] { return true; }).Claim(); });
    }

    QTemporaryDir dir;
    int broughtForward = 0;
    bool windowThere = true;
    std::function<bool()> bringToFront = [this] {
        ++broughtForward;
        return windowThere;
    };
};

TEST(InstancePlace, TheSettingsFolderDecidesWhatIsTheSameProgram) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath("a/sub"));
    ASSERT_TRUE(QDir(dir.path()).mkpath("b"));
    QStringList spellings = {"a/", "a/sub/..", "./a"};
#ifndef Q_OS_WIN  // there QFile::link makes a shortcut, which names no folder
    ASSERT_TRUE(QFile::link(dir.filePath("a"), dir.filePath("link-to-a")));
    spellings << "link-to-a";
#endif
    const InstancePlace a = InstancePlaceFor(dir.filePath("a"));
    for (const QString& spelling : spellings) {
        SCOPED_TRACE(spelling.toStdString());
        EXPECT_EQ(InstancePlaceFor(dir.filePath(spelling)).serverName, a.serverName);
    }
    const InstancePlace b = InstancePlaceFor(dir.filePath("b"));
    EXPECT_NE(b.serverName, a.serverName);
    EXPECT_NE(b.lockPath, a.lockPath);
}

TEST_F(SingleInstanceTest, ALaterStartHandsOverAndTheFirstComesForward) {
    SingleInstance first(Place(), bringToFront);
    ASSERT_TRUE(first.Claim());
    EXPECT_FALSE(ClaimBeside());
    EXPECT_FALSE(ClaimBeside());
    EXPECT_EQ(broughtForward, 2);
}

// An instance that is ending has no window to bring forward: it answers no one, and
// the later start runs in its own right and takes the name over.
TEST_F(SingleInstanceTest, AStartThatFindsAnEndingInstanceRunsItself) {
    windowThere = false;
    SingleInstance ending(Place(), bringToFront);
    ASSERT_TRUE(ending.Claim());
    EXPECT_EQ(Beside([this] { return HandOver(Place().serverName); }),
              HandOverOutcome::Unanswered);
    EXPECT_TRUE(ClaimBeside());
}

TEST_F(SingleInstanceTest, AStartAfterTheFirstHasEndedRunsItself) {
    {
        SingleInstance first(Place(), bringToFront);
        ASSERT_TRUE(first.Claim());
    }
    SingleInstance second(Place(), bringToFront);
    EXPECT_TRUE(second.Claim());
    EXPECT_EQ(broughtForward, 0);
}

// Only the exact message is acted on; anything else is let go unanswered, and the
// server still takes a real hand-over afterwards.
TEST_F(SingleInstanceTest, TheServerActsOnTheHandOverMessageAlone) {
    SingleInstance first(Place(), bringToFront);
    ASSERT_TRUE(first.Claim());
    const QByteArray message(kHandOverMessage);
    struct Case {
        const char* name;
        QByteArray sent;
    };
    const Case cases[] = {
        {"another text", "open /etc/passwd\n"},
        {"the message cut short", message.left(message.size() - 1)},
        {"the message with more after it", message + "and more"},
        {"a byte changed", QByteArray(message).replace(0, 1, "L")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray answer = Beside([&] {
            QLocalSocket socket;
            socket.connectToServer(Place().serverName);
            if (!socket.waitForConnected(10000)) return QByteArray("not connected");
            socket.write(c.sent);
            socket.waitForBytesWritten(10000);
            // A cut-short message waits for the rest: closing our end shows that none comes.
            if (c.sent.size() < message.size()) socket.disconnectFromServer();
            socket.waitForDisconnected(30000);
            return socket.readAll();
        });
        EXPECT_TRUE(answer.isEmpty()) << answer.toStdString();
        EXPECT_EQ(broughtForward, 0);
    }
    EXPECT_EQ(Beside([this] { return HandOver(Place().serverName); }), HandOverOutcome::Taken);
    EXPECT_EQ(broughtForward, 1);
}

#ifdef Q_OS_UNIX
// A program that crashed leaves its socket behind, bound but with no one listening.
TEST_F(SingleInstanceTest, ACrashedInstancesSocketDoesNotBlockAStart) {
    const QByteArray path = QFile::encodeName(Place().serverName);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(static_cast<std::size_t>(path.size()), sizeof address.sun_path);
    std::copy(path.begin(), path.end(), address.sun_path);
    const int left = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(left, 0);
    ASSERT_EQ(::bind(left, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(left);
    ASSERT_TRUE(QFileInfo::exists(Place().serverName));
    EXPECT_EQ(HandOver(Place().serverName), HandOverOutcome::NoInstance);

    SingleInstance next(Place(), bringToFront);
    EXPECT_TRUE(next.Claim());
    EXPECT_FALSE(ClaimBeside());
    EXPECT_EQ(broughtForward, 1);
}
#endif

class BringToFrontTest : public MainWindowTest {};

TEST_F(BringToFrontTest, TheMinimisedWindowComesBack) {
    window->showMinimized();
    ASSERT_TRUE(window->isMinimized());
    EXPECT_TRUE(BringToFront(program));
    EXPECT_FALSE(window->isMinimized());
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
    program.mainWindow = nullptr;  // the program is ending
    EXPECT_FALSE(BringToFront(program));
}

#ifdef Q_OS_UNIX
// The real program, copied into a fresh folder of its own (a portable copy: its
// settings live beside it), with a home and a runtime folder of the test's, so that
// nothing of the user's is read or touched. Its sockets are found as files in the
// runtime folder, which Windows' named pipes are not: there the real lanxiu.exe started
// twice is checked under Wine by scripts/windows-app-check.sh.
class ProgramStarts : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir(dir.path()).mkpath("program"));
        ASSERT_TRUE(QDir(dir.path()).mkpath("home"));
        ASSERT_TRUE(QDir(dir.path()).mkpath("run"));
        ASSERT_TRUE(QFile::setPermissions(dir.filePath("run"), QFile::ReadOwner |
                                                                   QFile::WriteOwner |
                                                                   QFile::ExeOwner));
        ASSERT_TRUE(QFile::copy(QString::fromUtf8(LANXIU_PROGRAM), Program()));
        environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", dir.filePath("home"));
        environment.insert("XDG_RUNTIME_DIR", dir.filePath("run"));
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
            environment.remove(name);
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
    void TearDown() override {
        for (auto& p : started) {
            p->kill();
            p->waitForFinished(30000);
        }
    }
    QString Program() const { return dir.filePath("program/lanxiu"); }
    QProcess& Start() {
        started.push_back(std::make_unique<QProcess>());
        QProcess& p = *started.back();
        p.setProcessEnvironment(environment);
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(Program(), {});
        EXPECT_TRUE(p.waitForStarted(30000));
        return p;
    }
    // The running program's socket, once it answers a connection (a crashed one's
    // refuses it).
    bool Listening() {
        for (const QString& name : SocketNames()) {
            QLocalSocket probe;
            probe.connectToServer(dir.filePath("run/" + name));
            if (probe.waitForConnected(1000)) return true;
        }
        return false;
    }
    QStringList SocketNames() const {
        QStringList names = QDir(dir.filePath("run"))
                                .entryList({"lanxiu-*"}, QDir::System | QDir::Files | QDir::Hidden);
        names.removeIf([](const QString& name) { return name.endsWith(".lock"); });
        return names;
    }
    bool EndedWithZero(QProcess& p) {
        return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit &&
               p.exitCode() == 0;
    }

    QTemporaryDir dir;
    QProcessEnvironment environment;
    std::vector<std::unique_ptr<QProcess>> started;
};

TEST_F(ProgramStarts, ASecondStartEndsWhileTheFirstRunsOnAndACrashLeavesNoBlock) {
    QProcess& first = Start();
    ASSERT_TRUE(ServeUntil([&] { return Listening(); }));
    EXPECT_TRUE(EndedWithZero(Start()));
    EXPECT_EQ(first.state(), QProcess::Running);

    // Killed outright, the first leaves its socket behind.
    first.kill();
    ASSERT_TRUE(first.waitForFinished(30000));
    EXPECT_FALSE(Listening());
    EXPECT_EQ(SocketNames().size(), 1);

    // The next start runs in its own right, and a start after it hands over to it.
    QProcess& next = Start();
    ASSERT_TRUE(ServeUntil([&] { return Listening(); }));
    EXPECT_TRUE(EndedWithZero(Start()));
    EXPECT_EQ(next.state(), QProcess::Running);
}

#endif  // Q_OS_UNIX

}  // namespace
}  // namespace lanxiu
