// The program password's two windows through the real main window: layout, the modal
// chain, every message, and a store that fails.
#include <gtest/gtest.h>
#ifdef __linux__
#include <sys/resource.h>
#endif

#include <QFile>
#include <QTimer>
#include <csignal>
#include <functional>

#include "fileio/whole_file.h"
#include "password/password_store.h"
#include "platform/text.h"
#include "ui/password_windows.h"
#include "window_fixture.h"

namespace lanxiu {
namespace {

class PasswordWindowsTest : public MainWindowTest {
protected:
    std::filesystem::path Directory() const { return NativePath(dir.path()); }
    LoginWindow* Login() { return static_cast<LoginWindow*>(program.loginWindow); }
    SetPasswordWindow* SetWindow() { return static_cast<SetPasswordWindow*>(program.setPasswordWindow); }

    // Runs steps one after another inside the modal loops that 设置密码 opens; each step
    // sees the windows open at that moment. Returns when 设置密码's command has ended.
    void OpenSettingsAnd(std::vector<std::function<void()>> steps) {
        steps_ = std::move(steps);
        next_ = 0;
        QTimer::singleShot(0, window.get(), [this] { RunNext(); });
        QTest::mouseClick(window->选择文件夹1, Qt::LeftButton);
        EXPECT_EQ(next_, steps_.size()) << "every step ran";
        EXPECT_EQ(program.loginWindow, nullptr);
        EXPECT_EQ(program.setPasswordWindow, nullptr);
    }
    // Steps that open a nested window schedule the rest before they block.
    void RunNext() {
        if (next_ >= steps_.size()) return;
        auto step = steps_[next_++];
        // Bound to the window, so that a step left over when a test ends never runs later.
        QTimer::singleShot(0, window.get(), [this] { RunNext(); });
        step();
    }
    void Type(EditBox* box, const QString& text) { box->setText(text); }
    void Click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
    bool Verifies(const QString& password) {
        return VerifyProgramPassword(Directory(), EncodeGbk(password), AbsentSettings::EmptyPassword);
    }
    void StorePlain(const QByteArray& value) {
        QFile f(dir.filePath("vorna.DAT"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[\xC3\xDC\xC2\xEB]\r\n\xD7\xB4\xCC\xAC=" + value + "\r\n");  // [密码] 状态=
    }

    std::vector<std::function<void()>> steps_;
    std::size_t next_ = 0;
};

TEST_F(PasswordWindowsTest, BothWindowsAreLaidOutAsTabled) {
    struct Row {
        const char* control;
        const char* kind;
        Rect rect;
        const char* text;
    };
    const QString hint = QStringLiteral("初始密码为：") + QString::fromLatin1(InitialPassword().c_str());
    LoginWindow login(window.get(), QString::fromLatin1(InitialPassword().c_str()));
    SetPasswordWindow set(window.get());
    const struct {
        QWidget* window;
        const char* title;
        QSize outer;
        std::vector<Row> rows;
    } windows[] = {
        {&login, "输入密码", {258, 147},
         {{"标签1", "lanxiu::Label", {8, 16, 56, 24}, "输入密码："},
          {"编辑框1", "lanxiu::EditBox", {72, 16, 128, 24}, ""},
          {"超级按钮2", "lanxiu::FlatButton", {206, 16, 42, 24}, "确定"},
          {"标签3", "lanxiu::Label", {0, 56, 248, 16}, nullptr},
          {"图形按钮3", "lanxiu::PictureButton", {60, 72, 131, 50}, ""}}},
        {&set, "设置", {269, 167},
         {{"标签1", "lanxiu::Label", {8, 8, 72, 24}, "输入密码："},
          {"编辑框1", "lanxiu::EditBox", {80, 8, 168, 24}, ""},
          {"标签2", "lanxiu::Label", {8, 48, 72, 24}, "确认密码："},
          {"编辑框2", "lanxiu::EditBox", {80, 48, 168, 24}, ""},
          {"标签3", "lanxiu::Label", {0, 74, 248, 16}, ""},
          {"超级按钮2", "lanxiu::FlatButton", {48, 96, 88, 32}, "确定"},
          {"超级按钮1", "lanxiu::FlatButton", {136, 96, 88, 32}, "取消"}}},
    };
    for (const auto& w : windows) {
        SCOPED_TRACE(w.title);
        EXPECT_EQ(w.window->windowTitle(), QString::fromUtf8(w.title));
        EXPECT_TRUE(w.window->isModal());
        // Fixed: the inside is the outer size less the frame, and every control fits.
        EXPECT_EQ(w.window->minimumSize(), w.window->maximumSize());
        EXPECT_LE(w.window->width(), w.outer.width());
        EXPECT_LE(w.window->height(), w.outer.height());
        EXPECT_EQ(w.window->palette().color(QPalette::Window), QColor(Qt::white));
        for (const Row& row : w.rows) {
            SCOPED_TRACE(row.control);
            auto* control = w.window->findChild<QWidget*>(QString::fromUtf8(row.control));
            ASSERT_NE(control, nullptr);
            EXPECT_STREQ(control->metaObject()->className(), row.kind);
            EXPECT_EQ(control->geometry(), QRect(row.rect.x, row.rect.y, row.rect.w, row.rect.h));
            EXPECT_TRUE(w.window->rect().contains(control->geometry()));
            const QString expected = row.text ? QString::fromUtf8(row.text) : hint;
            if (auto* label = qobject_cast<QLabel*>(control)) {
                EXPECT_EQ(label->text(), expected);
            }
            if (auto* button = qobject_cast<QPushButton*>(control)) {
                EXPECT_EQ(button->text(), expected);
            }
            if (auto* edit = qobject_cast<EditBox*>(control)) {
                EXPECT_TRUE(edit->text().isEmpty());
                EXPECT_EQ(edit->MaskCharacter(), 7);
            }
        }
    }
    EXPECT_EQ(login.图形按钮3->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(login.标签3->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    EXPECT_TRUE(login.标签3->alignment() & Qt::AlignHCenter);
}

// A wrong password keeps the window open with the entry; the hint is gone until the
// window is opened again; the close box returns with nothing changed.
TEST_F(PasswordWindowsTest, AWrongPasswordIsToldAndTheHintComesBackOnlyOnReopening) {
    StorePlain("Right1");
    OpenSettingsAnd({
        [&] {
            ASSERT_NE(Login(), nullptr);
            EXPECT_EQ(Login()->focusWidget(), Login()->编辑框1);  // focus starts in the entry box
            Type(Login()->编辑框1, "right1");  // letter case counts
            QTest::keyClick(Login()->编辑框1, Qt::Key_Return);
            EXPECT_EQ(Login()->标签3->text(), QStringLiteral("密码钥匙错误，请重新输入"));
            EXPECT_EQ(Login()->编辑框1->text(), QStringLiteral("right1"));
            EXPECT_EQ(program.setPasswordWindow, nullptr);
            Login()->close();
        },
    });
    OpenSettingsAnd({[&] {
        EXPECT_TRUE(Login()->标签3->text().startsWith(QStringLiteral("初始密码为：")));
        EXPECT_TRUE(Login()->编辑框1->text().isEmpty());
        QTest::keyClick(Login()->编辑框1, Qt::Key_Escape);
    }});
    EXPECT_TRUE(Verifies("Right1"));
}

// The set window's messages, the differing check before the empty one; a stored
// password takes effect at once and closes both windows.
TEST_F(PasswordWindowsTest, ANewPasswordIsCheckedThenStoredAndBothWindowsClose) {
    StorePlain("Old12345");
    OpenSettingsAnd({
        [&] {
            Type(Login()->编辑框1, "Old12345");
            Click(Login()->超级按钮2);  // opens the set window; the next steps run in it
        },
        [&] {
            ASSERT_NE(SetWindow(), nullptr);
            EXPECT_TRUE(Login()->isVisible());
            Type(SetWindow()->编辑框1, "");
            Type(SetWindow()->编辑框2, "x");
            Click(SetWindow()->超级按钮2);
            EXPECT_EQ(SetWindow()->标签3->text(), QStringLiteral("两次输入的密码不一致，请重新输入。"));
            Type(SetWindow()->编辑框2, "");
            Click(SetWindow()->超级按钮2);
            EXPECT_EQ(SetWindow()->标签3->text(), QStringLiteral("请输入密码，密码不能为空。"));
            Type(SetWindow()->编辑框1, QStringLiteral("新的密码"));
            Type(SetWindow()->编辑框2, QStringLiteral("新的密码"));
            Click(SetWindow()->超级按钮2);
        },
    });
    EXPECT_TRUE(Verifies(QStringLiteral("新的密码")));
    EXPECT_FALSE(Verifies("Old12345"));
}

// Cancel and the set window's close box both end the chain and store nothing. With no
// settings file the empty password is the program password.
TEST_F(PasswordWindowsTest, CancelAndTheCloseBoxEndBothWindowsAndStoreNothing) {
    const std::function<void()> leave[] = {[&] { Click(SetWindow()->超级按钮1); },
                                           [&] { SetWindow()->close(); }};
    for (const auto& how : leave) {
        OpenSettingsAnd({
            [&] { Click(Login()->超级按钮2); },
            [&] {
                ASSERT_NE(SetWindow(), nullptr);
                Type(SetWindow()->编辑框1, "abc");
                Type(SetWindow()->编辑框2, "abc");
                how();
            },
        });
        EXPECT_FALSE(QFile::exists(dir.filePath("vorna.DAT")));
        EXPECT_TRUE(Verifies(""));
    }
}

// Once the program has seen a settings file (here: the one its own store wrote), losing
// it must not bring the empty password back.
TEST_F(PasswordWindowsTest, ASettingsFileLostAfterAStoreOpensNothing) {
    ASSERT_FALSE(program.settingsFileSeen);
    OpenSettingsAnd({
        [&] { Click(Login()->超级按钮2); },  // no file yet: the empty password opens
        [&] {
            Type(SetWindow()->编辑框1, "New12345");
            Type(SetWindow()->编辑框2, "New12345");
            Click(SetWindow()->超级按钮2);
        },
    });
    EXPECT_TRUE(program.settingsFileSeen);
    ASSERT_TRUE(QFile::remove(dir.filePath("vorna.DAT")));
    for (const QString& password : {QString(), QStringLiteral("New12345")}) {
        OpenSettingsAnd({[&] {
            Type(Login()->编辑框1, password);
            Click(Login()->超级按钮2);
            EXPECT_EQ(Login()->标签3->text(), QStringLiteral("密码钥匙错误，请重新输入"));
            EXPECT_EQ(program.setPasswordWindow, nullptr);
            Login()->close();
        }});
    }
}

#ifdef __linux__
// Linux only (the failure comes from RLIMIT_FSIZE, which binds root too): a store that
// cannot be written says so and keeps the window open with both entries.
TEST_F(PasswordWindowsTest, AStoreThatFailsIsReportedAndTheWindowStays) {
    StorePlain("Old12345");
    OpenSettingsAnd({
        [&] {
            Type(Login()->编辑框1, "Old12345");
            Click(Login()->超级按钮2);
        },
        [&] {
            Type(SetWindow()->编辑框1, "New12345");
            Type(SetWindow()->编辑框2, "New12345");
            const auto previous = std::signal(SIGXFSZ, SIG_IGN);
            rlimit saved{};
            getrlimit(RLIMIT_FSIZE, &saved);
            rlimit none = saved;
            none.rlim_cur = 0;
            setrlimit(RLIMIT_FSIZE, &none);
            Click(SetWindow()->超级按钮2);
            setrlimit(RLIMIT_FSIZE, &saved);
            std::signal(SIGXFSZ, previous);
            EXPECT_EQ(SetWindow()->标签3->text(), QStringLiteral("密码保存失败，原密码仍然有效。"));
            EXPECT_EQ(SetWindow()->编辑框1->text(), QStringLiteral("New12345"));
            EXPECT_EQ(SetWindow()->编辑框2->text(), QStringLiteral("New12345"));
            Click(SetWindow()->超级按钮1);
        },
    });
    EXPECT_TRUE(Verifies("Old12345"));
    EXPECT_FALSE(Verifies("New12345"));
}
#endif  // __linux__

// The table binds the rows of the password windows when they open.
TEST_F(PasswordWindowsTest, TheWiringTableBindsTheWindowsOpenedLater) {
    LoginWindow login(window.get(), QString());
    SetPasswordWindow set(window.get());
    EXPECT_EQ(ConnectEvents(&login, program), 1);
    EXPECT_EQ(ConnectEvents(&set, program), 2);
}

}  // namespace
}  // namespace lanxiu
