// What a screen reader is told by the windows, read through Qt's accessibility
// interfaces, as the AT-SPI bridge reads them: the windows' roles, the names of the
// controls, and every outcome in the name or value of its control. Qt sends change
// events only where an accessibility bridge is active, which the offscreen platform
// never is: screen_reader_test.sh hears them from the running program over AT-SPI.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QDir>
#include <QTest>
#include <algorithm>
#include <vector>

#include "filecrypt/status_texts.h"
#include "ui/password_windows.h"
#include "window_fixture.h"

namespace lanxiu {
namespace {

QString NameOf(QObject* o) { return QAccessible::queryAccessibleInterface(o)->text(QAccessible::Name); }
QString ValueOf(QObject* o) {
    return QAccessible::queryAccessibleInterface(o)->text(QAccessible::Value);
}

TEST(WindowRoles, TheMainWindowIsAFrameAndThePasswordWindowsAreDialogs) {
    FakeDesktop desktop;
    MainWindow main(desktop);
    LoginWindow login(&main, QStringLiteral("888"));
    SetPasswordWindow settings(&main);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&main)->role(), QAccessible::Window);
    EXPECT_EQ(NameOf(&main), QStringLiteral("岚岫加密"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&login)->role(), QAccessible::Dialog);
    EXPECT_EQ(NameOf(&login), QStringLiteral("输入密码"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&settings)->role(), QAccessible::Dialog);
    EXPECT_EQ(NameOf(&settings), QStringLiteral("设置"));
}

// Controls are read by what they show, a box by the caption beside it; the objectName
// stays the layout's name.
TEST_F(MainWindowTest, ControlsAreReadByTheirCaptions) {
    struct Row {
        const char* control;
        QString name;
    };
    const std::vector<Row> rows = {
        {"状态栏", QStringLiteral("状态栏：文件加密可用于发送加密邮件。")},
        {"加密", QStringLiteral("加密(E)")},
        {"浏览按钮", QStringLiteral("选择文件")},
        {"选择文件夹", QStringLiteral("请选择文件夹")},
        {"恢复文件夹", QStringLiteral("解密文件夹")},
        {"u盘密码框", QStringLiteral("用U盘作为密码钥匙进行加密")},
        {"文件名编辑框", QStringLiteral("选择要加解密的文件：")},
        {"密码编辑框", QStringLiteral("输入密码：")},
        {"密码编辑框1", QStringLiteral("确认密码：")},
        {"编辑框2", QStringLiteral("操作状态")},
        {"文件夹密码框", QStringLiteral("解密密码")},
        // No caption beside it: the name says what it holds.
        {"编辑框1", QStringLiteral("文件夹路径")},
        {"主选项2", QStringLiteral("文件夹加密")},
        {"启动窗口关闭按钮", QStringLiteral("关闭")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.control);
        QWidget* w = Control(row.control);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(NameOf(w), row.name);
    }
    // The notes are read whole, not only their first line.
    for (Label* note : {window->标签1, window->标签3, window->标签5}) {
        SCOPED_TRACE(note->objectName().toStdString());
        EXPECT_EQ(NameOf(note), note->text());
        EXPECT_GT(NameOf(note).size(), note->text().indexOf(QLatin1Char('\r')) + 1);
    }
    // A caption moves the focus to its box.
    EXPECT_EQ(window->标签7->buddy(), window->密码编辑框);
}

TEST_F(MainWindowTest, OutcomesAreReadFromTheControlsThatShowThem) {
    // An encrypt without a password: the command's outcome in the status label.
    QTest::mouseClick(window->加密, Qt::LeftButton);
    const std::string_view empty = status_text::kEncryptPasswordEmpty;
    const QString outcome = QString::fromUtf8(empty.data(), static_cast<qsizetype>(empty.size()));
    ASSERT_EQ(window->状态栏->text(), outcome);
    EXPECT_EQ(NameOf(window->状态栏), outcome);

    // The folder page's status box: a folder chosen, its state written into the box.
    QTest::mouseClick(window->主选项2, Qt::LeftButton);
    const QString before = window->编辑框2->text();
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("photos")));
    desktop.folderAnswers.push_back(dir.filePath(QStringLiteral("photos")));
    QTest::mouseClick(window->选择文件夹, Qt::LeftButton);
    EXPECT_NE(window->编辑框2->text(), before);
    EXPECT_EQ(ValueOf(window->编辑框2), window->编辑框2->text());
    EXPECT_EQ(NameOf(window->编辑框2), QStringLiteral("操作状态"));

    // A password box tells no value.
    window->密码编辑框->SetContent(QStringLiteral("secret"));
    EXPECT_NE(ValueOf(window->密码编辑框), QStringLiteral("secret"));
}

// Every object that a screen reader finds walking the window, with its depth; of the web
// view only the view itself, whose content is the page's.
struct Found {
    QAccessibleInterface* iface;
    int depth;
};
std::vector<Found> Walk(QWidget* window) {
    std::vector<Found> found;
    std::vector<Found> next{{QAccessible::queryAccessibleInterface(window), 0}};
    while (!next.empty()) {
        const Found at = next.back();
        next.pop_back();
        found.push_back(at);
        if (at.iface->object()->inherits("lanxiu::WebView")) continue;
        for (int i = at.iface->childCount() - 1; i >= 0; --i) {
            QAccessibleInterface* child = at.iface->child(i);
            EXPECT_NE(child, nullptr);
            if (child == nullptr) continue;
            // Each child knows its place in its parent's list.
            EXPECT_EQ(at.iface->indexOfChild(child), i);
            next.push_back({child, at.depth + 1});
        }
    }
    return found;
}

// The screen reader finds controls and texts, each with a name and showing, and no
// picture, line or background that only decorates, nor the hidden page.
TEST_F(MainWindowTest, TheTreeHoldsNoDecorationAndNoHiddenPage) {
    const auto objectNames = [&] {
        std::vector<QString> names;
        for (const Found& f : Walk(window.get())) {
            SCOPED_TRACE(f.iface->object()->objectName().toStdString());
            EXPECT_FALSE(f.iface->text(QAccessible::Name).isEmpty());
            EXPECT_FALSE(f.iface->state().invisible);
            names.push_back(f.iface->object()->objectName());
        }
        return names;
    };
    const auto has = [](const std::vector<QString>& names, const char* name) {
        return std::find(names.begin(), names.end(), QString::fromUtf8(name)) != names.end();
    };
    std::vector<QString> names = objectNames();
    for (const char* decoration : {"图片框8", "标题条", "首页背景框1", "主选项标题1", "分隔条1",
                                   "分隔条2", "主选项2窗口", "编辑框1"})
        EXPECT_FALSE(has(names, decoration)) << decoration;
    for (const char* control : {"启动窗口关闭按钮", "主选项1", "主选项1窗口", "状态栏", "加密", "标签1"})
        EXPECT_TRUE(has(names, control)) << control;

    // The folder page once shown; its frame's controls are listed as the page's own.
    QTest::mouseClick(window->主选项2, Qt::LeftButton);
    names = objectNames();
    for (const char* control : {"主选项2窗口", "编辑框1", "状态栏1", "文件夹密码框", "标签5"})
        EXPECT_TRUE(has(names, control)) << control;
    for (const char* gone : {"主选项1窗口", "状态栏", "分组框1", "图片框1", "图片框2"})
        EXPECT_FALSE(has(names, gone)) << gone;
    EXPECT_EQ(QAccessible::queryAccessibleInterface(window->状态栏1)->parent()->object(),
              window->分组框1);

    // The long notes are paragraphs, read where the user goes to them, not with the page.
    for (QWidget* note : {window->标签1, window->标签5})
        EXPECT_EQ(QAccessible::queryAccessibleInterface(note)->role(), QAccessible::Paragraph);
}

TEST(PasswordWindowNames, BoxesByTheirCaptionsMessagesByTheirText) {
    LoginWindow login(nullptr, QStringLiteral("888"));
    SetPasswordWindow settings(nullptr);
    EXPECT_EQ(NameOf(login.编辑框1), QStringLiteral("输入密码："));
    EXPECT_EQ(NameOf(login.标签3), QStringLiteral("初始密码为：888"));
    EXPECT_EQ(NameOf(login.超级按钮2), QStringLiteral("确定"));
    EXPECT_EQ(NameOf(settings.编辑框1), QStringLiteral("输入密码："));
    EXPECT_EQ(NameOf(settings.编辑框2), QStringLiteral("确认密码："));
    EXPECT_EQ(NameOf(settings.超级按钮1), QStringLiteral("取消"));
    for (Label* message : {login.标签3, settings.标签3}) {
        message->setText(QStringLiteral("两次输入的密码不一致"));
        EXPECT_EQ(NameOf(message), QStringLiteral("两次输入的密码不一致"));
    }
}

}  // namespace
}  // namespace lanxiu
