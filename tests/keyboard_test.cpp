// Every command from the keyboard alone: the page keys, Enter and Space on every kind
// of button, the access keys, Enter in the unlock password box and the order of Tab.
// Keys are sent where the keyboard sends them, to the control with the focus.
#include <gtest/gtest.h>

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "ui/main_window.h"
#include "ui/password_windows.h"
#include "window_fixture.h"

namespace lanxiu {
namespace {

void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* target = QApplication::focusWidget();
    ASSERT_NE(target, nullptr);
    QTest::keyClick(target, key, modifiers);
}

QString NameOf(const QWidget* w) { return w ? w->objectName() : QStringLiteral("(none)"); }

class KeyboardTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    bool FolderPageShown() const { return window->主选项1窗口->isHidden(); }
};

// The page keys press the page icons, which run the wired page commands, and leave the
// focus on the shown page's first control, from wherever the focus was.
TEST_F(KeyboardTest, PageKeysSwitchPagesAndFocusTheirFirstControl) {
    struct Row {
        const char* what;
        bool startOnFolderPage;
        const char* focusedAtStart;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool folderPageAfter;
    };
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    const Qt::KeyboardModifiers ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    const std::vector<Row> rows = {
        {"Ctrl+2", false, "文件名编辑框", Qt::Key_2, ctrl, true},
        {"Ctrl+2 in a password box", false, "密码编辑框", Qt::Key_2, ctrl, true},
        {"Ctrl+2 on the folder page", true, "编辑框1", Qt::Key_2, ctrl, true},
        {"Ctrl+1", true, "编辑框1", Qt::Key_1, ctrl, false},
        {"Ctrl+1 on a button", true, "选择文件夹", Qt::Key_1, ctrl, false},
        {"Ctrl+Tab to the folder page", false, "浏览按钮", Qt::Key_Tab, ctrl, true},
        {"Ctrl+Tab back", true, "编辑框2", Qt::Key_Tab, ctrl, false},
        {"Ctrl+Shift+Tab", false, "文件名编辑框", Qt::Key_Tab, ctrlShift, true},
        {"Ctrl+Shift+Tab as Backtab", true, "编辑框1", Qt::Key_Backtab, ctrlShift, false},
        {"Ctrl+PgDn", false, "文件名编辑框", Qt::Key_PageDown, ctrl, true},
        {"Ctrl+PgUp", true, "编辑框1", Qt::Key_PageUp, ctrl, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        QTest::mouseClick(row.startOnFolderPage ? window->主选项2 : window->主选项1,
                          Qt::LeftButton);
        ASSERT_EQ(FolderPageShown(), row.startOnFolderPage);
        QWidget* start = Control(row.focusedAtStart);
        start->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), start);

        QSignalSpy fileIcon(window->主选项1, &QAbstractButton::clicked);
        QSignalSpy folderIcon(window->主选项2, &QAbstractButton::clicked);
        Press(row.key, row.modifiers);

        EXPECT_EQ(FolderPageShown(), row.folderPageAfter);
        EXPECT_EQ(window->主选项2窗口->isHidden(), !row.folderPageAfter);
        EXPECT_EQ(folderIcon.count(), row.folderPageAfter ? 1 : 0);
        EXPECT_EQ(fileIcon.count(), row.folderPageAfter ? 0 : 1);
        QWidget* first = row.folderPageAfter ? static_cast<QWidget*>(window->选择文件夹)
                                             : window->文件名编辑框;
        EXPECT_EQ(NameOf(QApplication::focusWidget()), NameOf(first));
    }
}

TEST_F(KeyboardTest, TabReachesThePageBarTheBannerAndTheFrameButtonsInOrder) {
    QTest::mouseClick(window->主选项2, Qt::LeftButton);
    // Every control of the folder page can be used here.
    for (QWidget* w : std::initializer_list<QWidget*>{window->文件夹密码框, window->加密文件夹,
                                                      window->恢复文件夹})
        w->setEnabled(true);
    window->编辑框1->setFocus(Qt::TabFocusReason);
    const std::vector<QString> expected = {
        "选择文件夹", "编辑框2",  "文件夹密码框",       "选择文件夹1",      "加密文件夹",
        "恢复文件夹", "图形按钮3", "启动窗口最小化按钮", "启动窗口关闭按钮", "主选项1",
        "主选项2",    "编辑框1"};
    std::vector<QString> seen;
    for (size_t i = 0; i < expected.size(); ++i) {
        Press(Qt::Key_Tab);
        seen.push_back(NameOf(QApplication::focusWidget()));
    }
    EXPECT_EQ(seen, expected);
    // The hidden file page is left out; a click on a picture leaves the focus alone.
    window->编辑框2->setFocus(Qt::TabFocusReason);
    QTest::mouseClick(window->图形按钮3, Qt::LeftButton);
    EXPECT_EQ(QApplication::focusWidget(), window->编辑框2);
}

// Enter, the keypad's Enter and Space press a focused button of every kind, in the main
// window and in the password windows. The windows here are not wired: the keys alone
// are tested, not what the buttons do.
TEST(ButtonKeys, EnterAndSpacePressEveryKindOfButton) {
    FakeDesktop desktop;
    MainWindow main(desktop);
    main.show();
    LoginWindow login(nullptr, QStringLiteral("888"));
    SetPasswordWindow settings(nullptr);
    struct Row {
        const char* what;
        QWidget* window;
        QAbstractButton* button;
    };
    const std::vector<Row> rows = {
        {"page icon", &main, main.主选项1},
        {"banner picture", &main, main.图形按钮3},
        {"close picture", &main, main.启动窗口关闭按钮},
        {"flat button", &main, main.浏览按钮},
        {"encrypt button", &main, main.加密},
        {"login confirm", &login, login.超级按钮2},
        {"settings confirm", &settings, settings.超级按钮2},
        {"settings cancel", &settings, settings.超级按钮1},
    };
    const std::pair<Qt::Key, Qt::KeyboardModifiers> keys[] = {
        {Qt::Key_Return, Qt::NoModifier},
        {Qt::Key_Enter, Qt::KeypadModifier},
        {Qt::Key_Space, Qt::NoModifier},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        row.window->show();
        row.window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(row.window));
        row.button->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), row.button);
        QSignalSpy clicked(row.button, &QAbstractButton::clicked);
        for (const auto& [key, modifiers] : keys) {
            QTest::keyClick(row.button, key, modifiers);
        }
        EXPECT_EQ(clicked.count(), 3);
    }
}

// The access keys of both pages. A key of the hidden page does nothing, so Alt+E and
// Alt+D serve both pages.
TEST(AccessKeys, AltKeysPressTheShownPagesButtons) {
    FakeDesktop desktop;
    MainWindow w(desktop);
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    w.加密文件夹->setEnabled(true);
    w.恢复文件夹->setEnabled(true);
    struct Row {
        bool folderPage;
        Qt::Key key;
        QAbstractButton* pressed;
    };
    const std::vector<Row> rows = {
        {false, Qt::Key_E, w.加密},         {false, Qt::Key_D, w.解密},
        {true, Qt::Key_E, w.加密文件夹},    {true, Qt::Key_D, w.恢复文件夹},
        {true, Qt::Key_O, w.选择文件夹},    {true, Qt::Key_P, w.选择文件夹1},
        {false, Qt::Key_O, nullptr},        {false, Qt::Key_P, nullptr},
    };
    const std::vector<QAbstractButton*> buttons = {w.加密,       w.解密,       w.加密文件夹,
                                                   w.恢复文件夹, w.选择文件夹, w.选择文件夹1};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.folderPage ? "folder page, Alt+" : "file page, Alt+") +
                     char(row.key));
        w.主选项1窗口->setVisible(!row.folderPage);
        w.主选项2窗口->setVisible(row.folderPage);
        (row.folderPage ? static_cast<QWidget*>(w.编辑框1) : w.文件名编辑框)->setFocus();
        std::vector<std::unique_ptr<QSignalSpy>> spies;
        for (QAbstractButton* b : buttons)
            spies.push_back(std::make_unique<QSignalSpy>(b, &QAbstractButton::clicked));
        Press(row.key, Qt::AltModifier);
        // animateClick: the click comes once the button has been shown pressed.
        if (row.pressed) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return !row.pressed->isDown(); }));
        }
        QCoreApplication::processEvents();
        for (size_t i = 0; i < buttons.size(); ++i)
            EXPECT_EQ(spies[i]->count(), buttons[i] == row.pressed ? 1 : 0)
                << buttons[i]->objectName().toStdString();
    }
}

TEST(UnlockPasswordBox, EnterUnlocksOnlyWhenUnlockingIsPossible) {
    FakeDesktop desktop;
    MainWindow w(desktop);
    w.主选项1窗口->hide();
    w.主选项2窗口->show();
    w.show();
    w.文件夹密码框->setEnabled(true);
    w.文件夹密码框->setFocus();
    QSignalSpy unlock(w.恢复文件夹, &QAbstractButton::clicked);
    w.恢复文件夹->setEnabled(false);
    QTest::keyClick(w.文件夹密码框, Qt::Key_Return);
    EXPECT_EQ(unlock.count(), 0);
    w.恢复文件夹->setEnabled(true);
    QTest::keyClick(w.文件夹密码框, Qt::Key_Return);
    QTest::keyClick(w.文件夹密码框, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(unlock.count(), 2);
}

}  // namespace
}  // namespace lanxiu
