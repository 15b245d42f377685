// Long work on a worker thread through the real window: the window paints and shows
// the percentage meanwhile, takes no input and starts no second command, hands the
// work's exception to the command, and closes, however that is asked for, only once
// the work has ended.
#include "ui/background_work.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <functional>
#include <system_error>

#include "app/startup.h"
#include "filecrypt/file_commands.h"
#include "filecrypt/status_texts.h"
#include "latch.h"
#include "window_fixture.h"

namespace lanxiu {
namespace {

namespace st = status_text;

QString Text(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// Runs action once, from the event loop, as soon as condition holds: only a loop that
// runs while the work waits gets there.
class WhenTrue {
public:
    WhenTrue(std::function<bool()> condition, std::function<void()> action) {
        QObject::connect(&poll_, &QTimer::timeout, [this, condition, action] {
            if (!condition()) return;
            poll_.stop();
            action();
        });
        poll_.start(5);
    }

private:
    QTimer poll_;
};

// The texts that a label was painted with.
struct PaintRecorder : QObject {
    QStringList painted;
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Paint) painted << static_cast<QLabel*>(o)->text();
        return false;
    }
};

class BackgroundWorkTest : public MainWindowTest {
protected:
    QString Status() const { return window->状态栏->text(); }
};

TEST_F(BackgroundWorkTest, TheWindowPaintsTheProgressTakesNoInputAndStartsNoSecondCommand) {
    // Everything that a second encryption needs, so that only the refusal stops it.
    QFile plain(dir.filePath("a.txt"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.write("abc");
    plain.close();
    window->文件名编辑框->setText(plain.fileName());
    window->密码编辑框->setText("pw");
    window->密码编辑框1->setText("pw");
    desktop.saveAnswers.push_back(dir.filePath("second.lx"));
    desktop.openAnswers.push_back(plain.fileName());

    PaintRecorder recorder;
    window->状态栏->installEventFilter(&recorder);
    const QString quarter = WorkingText(st::kEncryptWorking, 25);
    EXPECT_EQ(quarter, QStringLiteral("加密：正在加密，请稍等... 25%"));
    Latch latch;
    bool checked = false;
    const WhenTrue meanwhile(
        [&] { return recorder.painted.contains(quarter); },
        [&] {
            QTest::mouseClick(window->浏览按钮, Qt::LeftButton);  // would open a dialog
            QTest::mouseClick(window->主选项2, Qt::LeftButton);   // would switch pages
            QTest::mouseClick(window->加密, Qt::LeftButton);
            QTest::keyClicks(window->密码编辑框, "x");
            // Commands reached some other way refuse to start.
            EncryptFile(program);
            DecryptFile(program);
            EXPECT_EQ(Status(), quarter);
            // Moving, minimising and closing still work.
            QTest::mouseClick(window->启动窗口最小化按钮, Qt::LeftButton);
            EXPECT_TRUE(window->isMinimized());
            window->showNormal();
            checked = true;
            latch.Open();
        });

    BackgroundWork work(*window, window->状态栏);
    ASSERT_FALSE(work.Refused());
    const int result = work.Run(st::kEncryptWorking, -1, [&](WorkProgress& progress) {
        progress.Start(4);
        progress.Advance(1);
        return latch.Wait() ? 7 : -1;
    });
    EXPECT_EQ(result, 7);
    EXPECT_TRUE(checked);
    EXPECT_TRUE(desktop.openCalls.empty());
    EXPECT_TRUE(desktop.saveCalls.empty());
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("second.lx")));
    EXPECT_TRUE(window->主选项1窗口->isVisible());
    EXPECT_EQ(window->密码编辑框->text(), QStringLiteral("pw"));
    // Until the command shows its outcome, the status says what it does.
    EXPECT_EQ(Status(), Text(st::kEncryptWorking));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(work.CloseRequested());

    // Input reaches the page again, also while the command goes on between its steps.
    QTest::keyClicks(window->密码编辑框, "x");
    EXPECT_EQ(window->密码编辑框->text(), QStringLiteral("pwx"));
}

// Esc asks the work to stop wherever in the window it lands: on the window, on the control
// with the focus, on the title strip that otherwise passes input. Other keys ask nothing,
// and the key itself is swallowed like all other input.
TEST_F(BackgroundWorkTest, EscAsksTheWorkToStop) {
    const std::pair<const char*, std::function<QWidget*(MainWindow&)>> receivers[] = {
        {"window", [](MainWindow& w) -> QWidget* { return &w; }},
        {"focused password box",
         [](MainWindow& w) -> QWidget* {
             w.密码编辑框->setFocus();
             return w.密码编辑框;
         }},
        {"title strip", [](MainWindow& w) -> QWidget* { return w.标题条; }},
    };
    for (const auto& [what, receiver] : receivers) {
        SCOPED_TRACE(what);
        window->密码编辑框->setText("pw");
        WorkProgress* running = nullptr;
        BackgroundWork::WatchProgress([&](WorkProgress& progress) { running = &progress; });
        Latch latch;
        QTimer::singleShot(0, [&, receiver = receiver] {
            QWidget* target = receiver(*window);
            QTest::keyClick(target, Qt::Key_A);
            QTest::keyClick(target, Qt::Key_Return);
            EXPECT_FALSE(running->StopRequested());
            QTest::keyClick(target, Qt::Key_Escape);
            latch.Open();
        });
        BackgroundWork work(*window, window->状态栏);
        const bool stopped = work.Run(st::kEncryptWorking, false, [&](WorkProgress& progress) {
            return latch.Wait() && progress.StopRequested();
        });
        BackgroundWork::WatchProgress({});
        EXPECT_TRUE(stopped);
        EXPECT_EQ(window->密码编辑框->text(), QStringLiteral("pw"));
        // The next work starts without the stop.
        EXPECT_FALSE(work.Run(st::kEncryptWorking, true,
                              [](WorkProgress& progress) { return progress.StopRequested(); }));
    }
}

TEST_F(BackgroundWorkTest, AnExceptionInTheWorkReachesTheCommand) {
    {
        BackgroundWork work(*window, window->状态栏);
        try {
            work.Run(st::kDecryptWorking, -1, [](WorkProgress&) -> int {
                throw std::system_error(std::make_error_code(std::errc::illegal_byte_sequence));
            });
            ADD_FAILURE() << "no exception";
        } catch (const std::system_error& error) {
            EXPECT_EQ(error.code(), std::errc::illegal_byte_sequence);
        }
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
    // The window is free again: input arrives and the next command may run.
    QTest::keyClicks(window->密码编辑框, "x");
    EXPECT_EQ(window->密码编辑框->text(), QStringLiteral("x"));
    BackgroundWork next(*window, window->状态栏);
    EXPECT_FALSE(next.Refused());
    EXPECT_EQ(next.Run(st::kDecryptWorking, 0, [](WorkProgress&) { return 1; }), 1);
}

// The close picture, the window manager (Alt+F4, the window list) and the application
// quitting (the end of the session) all ask while the work runs: the window stays until
// the work has ended, then closes and ends the program as the close picture does.
TEST(BackgroundWorkClosing, EveryWayOfClosingWaitsForTheWork) {
    const std::pair<const char*, std::function<void(MainWindow&)>> closers[] = {
        {"close picture",
         [](MainWindow& w) { QTest::mouseClick(w.启动窗口关闭按钮, Qt::LeftButton); }},
        {"window manager", [](MainWindow& w) { w.close(); }},
        {"application quitting", [](MainWindow&) { QCoreApplication::quit(); }},
    };
    for (const auto& [what, close] : closers) {
        SCOPED_TRACE(what);
        QTemporaryDir dir;
        FakeDesktop desktop;
        Program program{desktop, dir.path()};
        Latch latch;
        bool workEnded = false;
        bool endedBeforeDestroyed = false;
        bool openAfterRequest = false;
        std::unique_ptr<WhenTrue> meanwhile;
        QTimer::singleShot(0, [&, close = close] {
            MainWindow& w = *program.mainWindow;
            QObject::connect(&w, &QObject::destroyed, [&] { endedBeforeDestroyed = workEnded; });
            const QString started = WorkingText(st::kEncryptWorking, 0);
            meanwhile = std::make_unique<WhenTrue>(
                [&w, started] { return w.状态栏->text() == started; },
                [&, close = close] {
                    close(w);
                    // One turn of the loop later the request has had its chance.
                    QTimer::singleShot(0, [&] {
                        openAfterRequest = program.mainWindow && program.mainWindow->isVisible();
                        latch.Open();
                    });
                });
            BackgroundWork work(w, w.状态栏);
            const bool released = work.Run(st::kEncryptWorking, false, [&](WorkProgress&) {
                const bool opened = latch.Wait();
                workEnded = true;
                return opened;
            });
            EXPECT_TRUE(released);
            EXPECT_TRUE(work.CloseRequested());
            EXPECT_TRUE(w.isVisible());  // the command still ends as it would
        });
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
        guard.start(30000);
        const int status = RunProgram(program);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(program.mainWindow, nullptr);
        EXPECT_TRUE(openAfterRequest);
        EXPECT_TRUE(endedBeforeDestroyed);
        ReleaseProgramStateNow();
    }
}

// A close while the work runs asks whether to stop the work: stopping asks the work to
// stop as Esc does, waiting lets it finish; the window closes after it either way. Each
// close asks, so that one who chose to wait may still stop.
TEST(BackgroundWorkClosing, ACloseAsksWhetherToStopTheWork) {
    for (const bool stop : {true, false}) {
        SCOPED_TRACE(stop ? "stop" : "wait");
        QTemporaryDir dir;
        FakeDesktop desktop;
        desktop.askAnswers.push_back(stop);
        Program program{desktop, dir.path()};
        Latch latch;
        bool stopSeen = false;
        std::unique_ptr<WhenTrue> meanwhile;
        QTimer::singleShot(0, [&] {
            MainWindow& w = *program.mainWindow;
            const QString started = WorkingText(st::kEncryptWorking, 0);
            meanwhile = std::make_unique<WhenTrue>(
                [&w, started] { return w.状态栏->text() == started; },
                [&] {
                    QTest::mouseClick(w.启动窗口关闭按钮, Qt::LeftButton);
                    w.close();
                    latch.Open();
                });
            BackgroundWork work(w, w.状态栏);
            const bool ran = work.Run(st::kEncryptWorking, false, [&](WorkProgress& progress) {
                const bool opened = latch.Wait();
                stopSeen = progress.StopRequested();
                return opened;
            });
            EXPECT_TRUE(ran);
            EXPECT_TRUE(work.CloseRequested());
        });
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
        guard.start(30000);
        EXPECT_EQ(RunProgram(program), 0);
        EXPECT_EQ(program.mainWindow, nullptr);  // closed once the work had ended
        EXPECT_EQ(stopSeen, stop);
        ASSERT_EQ(desktop.questions.size(), 2u);  // the close picture, then the window manager
        EXPECT_TRUE(desktop.questions[0].startsWith(Text(st::kEncryptWorking)));
        EXPECT_TRUE(desktop.questions[0].contains(QStringLiteral("要停止这项工作并关闭程序吗？")));
        ReleaseProgramStateNow();
    }
}

}  // namespace
}  // namespace lanxiu
