// One running program per settings folder and user: the names that decide "the same
// program", the private folder they lie in, the hand-over between two instances in this
// process (a later start on a thread of its own, as it blocks), what the server refuses,
// a crashed, silent or stopped instance, another user's socket or connection, the window
// coming forward, and the real program started twice.
#include "app/single_instance.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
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
#include <grp.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/linux/private_folder.h"
#endif

namespace lanxiu {
namespace {

#ifdef Q_OS_UNIX
// A user that no one is, for a child of the test that runs as someone else.
constexpr uid_t kOtherUser = 61001;

bool BecomeOtherUser() {
    return ::setgroups(0, nullptr) == 0 && ::setresgid(kOtherUser, kOtherUser, kOtherUser) == 0 &&
           ::setresuid(kOtherUser, kOtherUser, kOtherUser) == 0;
}

sockaddr_un AddressOf(const QString& socketPath) {
    const QByteArray path = QFile::encodeName(socketPath);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::copy(path.begin(),
              path.begin() + std::min<qsizetype>(path.size(), sizeof address.sun_path - 1),
              address.sun_path);
    return address;
}

int Bind(int socket, const sockaddr_un& address) {
    return ::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address);
}

// A child process running body (which may only make system calls: the test is
// threaded), killed when this ends if it has not ended by itself.
class Child {
public:
    template <typename F>
    explicit Child(F body) : pid_(::fork()) {
        if (pid_ == 0) ::_exit(body());
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() { Kill(); }
    void Kill() {
        if (pid_ > 0 && !code_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            code_ = 128 + SIGKILL;
        }
    }
    bool Started() const { return pid_ > 0; }
    // Its exit code once it has ended by itself.
    std::optional<int> Ended() {
        int status = 0;
        if (!code_ && ::waitpid(pid_, &status, WNOHANG) == pid_)
            code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return code_;
    }

private:
    pid_t pid_;
    std::optional<int> code_;
};

mode_t ModeOf(const QString& path) {
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode : 0;
}
#endif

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
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
#ifdef Q_OS_UNIX
        ASSERT_LT(static_cast<std::size_t>(QFile::encodeName(Place().serverName).size()),
                  sizeof sockaddr_un{}.sun_path);
#endif
    }
    InstancePlace Place() const {
        const QString server = dir.filePath("server");
        return {server, server + ".lock"};
    }
    // Sends bytes to the instance from another thread, closing its end first where asked,
    // and gives what came back before the instance let the connection go.
    QByteArray SendBeside(const QByteArray& sent, bool closeFirst) {
        return Beside([&] {
            QLocalSocket socket;
            socket.connectToServer(Place().serverName);
            if (!socket.waitForConnected(10000)) return QByteArray("not connected");
            socket.write(sent);
            socket.waitForBytesWritten(10000);
            if (closeFirst) socket.disconnectFromServer();
            socket.waitForDisconnected(30000);
            return socket.readAll();
        });
    }
    bool ClaimBeside() {
        return Beside([this] { return SingleInstance(Place(), [](const QStringList&) { return true; }).Claim(); });
    }

    QTemporaryDir dir;
    int broughtForward = 0;
    bool windowThere = true;
    QStringList handedPaths;
    SingleInstance::BringToFront bringToFront = [this](const QStringList& paths) {
        ++broughtForward;
        handedPaths = paths;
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
#ifdef Q_OS_UNIX
    EXPECT_TRUE(MakePrivateFolder(QFileInfo(a.serverName).path())) << a.serverName.toStdString();
#endif
}

#ifdef Q_OS_UNIX
// The guard's folder is the user's alone, or not used: what another user made in its
// place, or could enter, is refused, and left as it was.
TEST(PrivateFolder, IsMadeForTheUserAloneAndRefusedOtherwise) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto folder = [](mode_t mode) {
        return [mode](const QByteArray& path) {
            return ::mkdir(path.constData(), 0700) == 0 && ::chmod(path.constData(), mode) == 0;
        };
    };
    const auto linkToPrivate = [](const QByteArray& path) {
        const QByteArray target = path + "-target";
        return ::mkdir(target.constData(), 0700) == 0 &&
               ::symlink(target.constData(), path.constData()) == 0;
    };
    const struct {
        const char* name;
        std::function<bool(const QByteArray&)> prepare;
        const char* spelledWith;
        bool accepted;
        bool needsRoot;
    } cases[] = {
        {"nothing there: made", [](const QByteArray&) { return true; }, "", true, false},
        {"our own private folder", folder(0700), "/", true, false},
        {"our folder open to all", folder(0777), "", false, false},
        {"our folder open to the group", folder(0750), "", false, false},
        {"a link to a private folder of ours", linkToPrivate, "", false, false},
        {"the same link, named with a trailing slash", linkToPrivate, "/", false, false},
        {"a plain file",
         [](const QByteArray& path) { return QFile(path).open(QIODevice::WriteOnly); }, "", false,
         false},
        {"another user's private folder",
         [&](const QByteArray& path) {
             return folder(0700)(path) && ::chown(path.constData(), kOtherUser, kOtherUser) == 0;
         },
         "", false, true},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && ::geteuid() != 0) continue;  // chown needs root
        const QString path = dir.filePath(QString::number(index++));
        ASSERT_TRUE(c.prepare(QFile::encodeName(path)));
        const mode_t before = ModeOf(path);
        EXPECT_EQ(MakePrivateFolder(path + c.spelledWith), c.accepted);
        if (c.accepted) {
            EXPECT_TRUE(S_ISDIR(ModeOf(path)));
            EXPECT_EQ(ModeOf(path) & 0777, 0700u);
        } else {
            EXPECT_EQ(ModeOf(path), before);
        }
    }
}

TEST(PrivateFolder, TheGuardGoesToThePrivateRuntimeFolderElseToTheUsersOwnInTemp) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString runtime = dir.filePath("run");
    const QString temp = dir.filePath("tmp");
    const QString own = temp + QStringLiteral("/lanxiu-%1").arg(::geteuid());
    ASSERT_EQ(::mkdir(QFile::encodeName(runtime), 0700), 0);
    ASSERT_EQ(::mkdir(QFile::encodeName(temp), 0700), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(temp), 01777), 0);

    EXPECT_EQ(PrivateInstanceFolder(runtime, temp), runtime);
    EXPECT_FALSE(QFileInfo::exists(own));
    ASSERT_EQ(::chmod(QFile::encodeName(runtime), 0755), 0);
    EXPECT_EQ(PrivateInstanceFolder(runtime, temp), own);
    EXPECT_EQ(ModeOf(own) & 0777, 0700u);
    EXPECT_EQ(PrivateInstanceFolder(QString(), temp), own);

    // Someone made the per-user name a link before us: no guard at all, and the
    // program runs without one.
    ASSERT_TRUE(QDir(own).removeRecursively());
    ASSERT_EQ(::symlink(QFile::encodeName(runtime), QFile::encodeName(own)), 0);
    EXPECT_EQ(PrivateInstanceFolder(runtime, temp), QString());
    SingleInstance unguarded(InstancePlace{}, [](const QStringList&) { return true; });
    EXPECT_TRUE(unguarded.Claim());
}
#endif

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
        // A cut-short message waits for the rest: closing our end shows that none comes.
        const QByteArray answer = SendBeside(c.sent, c.sent.size() < message.size());
        EXPECT_TRUE(answer.isEmpty()) << answer.toStdString();
        EXPECT_EQ(broughtForward, 0);
    }
    EXPECT_EQ(Beside([this] { return HandOver(Place().serverName); }), HandOverOutcome::Taken);
    EXPECT_EQ(broughtForward, 1);
}

// A later start's paths reach the running program whole: Chinese names, blanks,
// quotes, many of them. A hand-over whose paths are not whole, absolute and counted is
// let go unanswered, and nothing of it is taken.
TEST_F(SingleInstanceTest, PathsAreHandedOverWholeAndNothingElse) {
    SingleInstance first(Place(), bringToFront);
    ASSERT_TRUE(first.Claim());
    QStringList many;
    for (int i = 0; i < 300; ++i) many.append(dir.filePath(QStringLiteral("文件 %1 \"引号\".txt").arg(i)));
    EXPECT_FALSE(Beside([&] { return SingleInstance(Place(), bringToFront).Claim(many); }));
    EXPECT_EQ(handedPaths, many);
    EXPECT_EQ(Beside([&] { return HandOver(Place().serverName); }), HandOverOutcome::Taken);
    EXPECT_TRUE(handedPaths.isEmpty()) << "a plain start hands over no paths";
    const int forwardBefore = broughtForward;

    const QByteArray header(kHandOverWithPaths);
    const QByteArray path = dir.filePath(QStringLiteral("相册")).toUtf8();
    struct Case {
        const char* name;
        QByteArray sent;
    };
    const Case cases[] = {
        {"fewer paths than counted", header + "2\n" + path + '\0'},
        {"more paths than counted", header + "1\n" + path + '\0' + path + '\0'},
        {"a relative path", header + "1\nrelative/name" + '\0'},
        {"an empty path", header + "1\n" + '\0'},
        {"no count", header + "\n" + path + '\0'},
        {"a count that is no number", header + "x1\n" + path + '\0'},
        {"no paths at all", header + "0\n"},
        {"too many paths", header + "70000\n" + path + '\0'},
        {"bytes that are no UTF-8", header + "1\n/tmp/\xff\xfe" + '\0'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A short hand-over waits for the rest: closing our end shows that none comes.
        const QByteArray answer = SendBeside(c.sent, true);
        EXPECT_TRUE(answer.isEmpty()) << answer.toStdString();
        EXPECT_EQ(broughtForward, forwardBefore);
    }
}

// A program that is stopped, stuck or still far from its event loop accepts the
// connection (the kernel does that for it) and never answers: the later start opens its
// own window after a bounded wait, and takes the name over.
TEST_F(SingleInstanceTest, AStartBesideASilentInstanceRunsItself) {
    QLocalServer silent;  // accepts, never reads nor answers
    ASSERT_TRUE(silent.listen(Place().serverName));
    EXPECT_EQ(Beside([this] { return HandOver(Place().serverName); }), HandOverOutcome::Silent);

    QElapsedTimer clock;
    clock.start();
    SingleInstance next(Place(), bringToFront);
    EXPECT_TRUE(next.Claim());
    EXPECT_LT(clock.elapsed(), 10000);  // a hang, not a measure
#ifdef Q_OS_UNIX  // Windows' pipes are not a name that a later server takes over
    EXPECT_FALSE(ClaimBeside());
    EXPECT_EQ(broughtForward, 1);
#endif
}

#ifdef Q_OS_UNIX
// What is not a socket at the name, in the user's own folder, neither ends a start nor
// holds it.
TEST_F(SingleInstanceTest, SomethingElseAtTheNameDoesNotStopAStart) {
    const struct {
        const char* name;
        std::function<bool(const QString&)> make;
    } cases[] = {
        {"a folder", [](const QString& path) { return QDir().mkdir(path); }},
        {"a plain file",
         [](const QString& path) { return QFile(path).open(QIODevice::WriteOnly); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir own;
        ASSERT_TRUE(own.isValid());
        const QString name = own.filePath("server");
        ASSERT_TRUE(c.make(name));
        EXPECT_EQ(HandOver(name), HandOverOutcome::NoInstance);
        SingleInstance start({name, name + ".lock"}, bringToFront);
        EXPECT_TRUE(start.Claim());
    }
}

// Another user's socket where ours should be (root can put one there; so could anyone,
// were the folder shared) is not handed over to, even when it answers as we would; it is
// sent nothing, and the later start takes the name over.
TEST_F(SingleInstanceTest, AnotherUsersSocketIsNotHandedOverTo) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to listen as another user";
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const sockaddr_un address = AddressOf(Place().serverName);
    // Bound as root in the test's private folder, listening as the other user: the
    // kernel records who listens.
    Child squatter([&] {
        ::close(report[0]);
        const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (Bind(listener, address) != 0 || !BecomeOtherUser() || ::listen(listener, 8) != 0)
            return 1;
        if (::write(report[1], "L", 1) != 1) return 2;
        for (;;) {
            const int connection = ::accept(listener, nullptr, nullptr);
            if (connection < 0) return 3;
            ::send(connection, kHandOverAnswer, sizeof kHandOverAnswer - 1, MSG_NOSIGNAL);
            char received[64];
            ssize_t size = 0;
            while ((size = ::read(connection, received, sizeof received)) > 0)
                if (::write(report[1], received, size) != size) return 4;
            ::close(connection);
        }
    });
    ASSERT_TRUE(squatter.Started());
    ::close(report[1]);
    char ready = 0;
    ASSERT_EQ(::read(report[0], &ready, 1), 1) << "the other user could not listen";

    EXPECT_EQ(HandOver(Place().serverName), HandOverOutcome::Stranger);
    SingleInstance next(Place(), bringToFront);
    EXPECT_TRUE(next.Claim());
    EXPECT_FALSE(ClaimBeside());
    EXPECT_EQ(broughtForward, 1);

    squatter.Kill();
    QByteArray sent;
    char buffer[64];
    ssize_t size = 0;
    while ((size = ::read(report[0], buffer, sizeof buffer)) > 0) sent.append(buffer, size);
    ::close(report[0]);
    EXPECT_TRUE(sent.isEmpty()) << sent.toStdString();
}

// The socket's mode keeps other users out; should it not (root connects anyway), the
// server itself lets another user's connection go, unanswered and without coming
// forward.
TEST_F(SingleInstanceTest, AnotherUsersConnectionIsLetGo) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
    SingleInstance first(Place(), bringToFront);
    ASSERT_TRUE(first.Claim());
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()), 0711), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(Place().serverName), 0777), 0);
    const sockaddr_un address = AddressOf(Place().serverName);
    Child other([&] {
        if (!BecomeOtherUser()) return 10;
        const int connection = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (::connect(connection, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
            return 11;
        if (::send(connection, kHandOverMessage, sizeof kHandOverMessage - 1, MSG_NOSIGNAL) < 0)
            return 12;
        char answer[64];
        return ::read(connection, answer, sizeof answer) > 0 ? 1 : 0;  // 1: it was answered
    });
    ASSERT_TRUE(other.Started());
    ASSERT_TRUE(ServeUntil([&] { return other.Ended().has_value(); }));
    EXPECT_EQ(*other.Ended(), 0) << "1: answered; 10 and up: the child could not connect";
    EXPECT_EQ(broughtForward, 0);
    EXPECT_EQ(Beside([this] { return HandOver(Place().serverName); }), HandOverOutcome::Taken);
}

// A program that crashed leaves its socket behind, bound but with no one listening.
TEST_F(SingleInstanceTest, ACrashedInstancesSocketDoesNotBlockAStart) {
    const sockaddr_un address = AddressOf(Place().serverName);
    const int left = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(left, 0);
    ASSERT_EQ(Bind(left, address), 0);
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
    // A running program that has come up: it answers a hand-over (and comes forward).
    // Asked without HandOver, whose own judgement is under test.
    bool Answers() {
        for (const QString& name : SocketNames()) {
            QLocalSocket probe;
            probe.connectToServer(dir.filePath("run/" + name));
            if (!probe.waitForConnected(1000)) continue;
            probe.write(kHandOverMessage);
            const QByteArray expected(kHandOverAnswer);
            QByteArray answer;
            while (answer.size() < expected.size() && probe.waitForReadyRead(1000))
                answer += probe.readAll();
            if (answer == expected) return true;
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

// A start hands over to a program that answers; one that listens but is still building
// its window may not answer in time, and then the second runs beside it.
TEST_F(ProgramStarts, ASecondStartEndsWhileTheFirstRunsOnAndACrashLeavesNoBlock) {
    QProcess& first = Start();
    ASSERT_TRUE(ServeUntil([&] { return Answers(); }));
    EXPECT_TRUE(EndedWithZero(Start()));
    EXPECT_EQ(first.state(), QProcess::Running);

    // Killed outright, the first leaves its socket behind.
    first.kill();
    ASSERT_TRUE(first.waitForFinished(30000));
    EXPECT_FALSE(Listening());
    EXPECT_EQ(SocketNames().size(), 1);

    // The next start runs in its own right, and a start after it hands over to it.
    QProcess& next = Start();
    ASSERT_TRUE(ServeUntil([&] { return Answers(); }));
    EXPECT_TRUE(EndedWithZero(Start()));
    EXPECT_EQ(next.state(), QProcess::Running);
}

// A stopped first program still has its connections accepted, by the kernel, and never
// answers: the second opens its window (answering hand-overs in the first's place)
// rather than end without one.
TEST_F(ProgramStarts, AStartBesideAStoppedFirstOpensItsWindow) {
    QProcess& first = Start();
    ASSERT_TRUE(ServeUntil([&] { return Answers(); }));
    ASSERT_EQ(::kill(static_cast<pid_t>(first.processId()), SIGSTOP), 0);
    QProcess& second = Start();
    ASSERT_TRUE(ServeUntil([&] { return Answers() || second.state() != QProcess::Running; }));
    EXPECT_EQ(second.state(), QProcess::Running);
    EXPECT_EQ(first.state(), QProcess::Running);
}

#endif  // Q_OS_UNIX

}  // namespace
}  // namespace lanxiu
