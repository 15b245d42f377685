// The main window as the user meets it: its layout, page switching, the frame's
// commands and the way edit boxes report program writes.
#include <gtest/gtest.h>

#include <functional>

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>
#include <set>

#include "app/program_state.h"
#include "ui/frame_commands.h"
#include "app/startup.h"
#include "app/wiring.h"
#include "platform/fake/fake_desktop.h"
#include "platform/text.h"
#include "ui/main_window.h"
#include "ui/web_view.h"
#include "ui/program.h"
#include "window_fixture.h"

namespace lanxiu {
namespace {

// Gives an empty string for a widget that is no label, line edit or button, so containers and
// separators can carry "" in the layout table. The casts follow inheritance, which lets the
// program's own subclasses answer through their Qt base class.
QString TextOf(QWidget* w) {
    if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
    if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
    if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
    return {};
}

TEST_F(MainWindowTest, EveryControlSitsWhereTheLayoutPutsIt) {
    struct Row {
        const char* name;
        const char* kind;
        const char* parent;
        QRect rect;
        const char* text;
        bool visible;
        bool enabled;
    };
    // clang-format off
    const std::vector<Row> rows = {
        {"图片框8", "lanxiu::PictureBox", "MainWindow", {1, 1, 22, 22}, "", true, true},
        {"标题条", "lanxiu::Label", "MainWindow", {24, 0, 810, 24}, " 岚岫加密", true, true},
        {"启动窗口最小化按钮", "lanxiu::PictureButton", "MainWindow", {752, 3, 32, 18}, "", true, true},
        {"启动窗口关闭按钮", "lanxiu::PictureButton", "MainWindow", {784, 3, 36, 18}, "", true, true},
        {"首页背景框1", "QLabel", "MainWindow", {2, 24, 827, 552}, "", true, true},
        {"标签2", "lanxiu::Label", "MainWindow", {0, 576, 831, 24}, " 版本： V 1.0", true, true},
        {"主选项1", "lanxiu::PictureButton", "首页背景框1", {22, 16, 46, 41}, "", true, true},
        {"主选项标题1", "lanxiu::Label", "首页背景框1", {22, 56, 46, 16}, "文件加密", true, true},
        {"主选项2", "lanxiu::PictureButton", "首页背景框1", {108, 16, 46, 41}, "", true, true},
        {"主选项标题2", "lanxiu::Label", "首页背景框1", {96, 56, 66, 16}, "文件夹加密", true, true},
        {"图形按钮3", "lanxiu::PictureButton", "首页背景框1", {640, 15, 131, 50}, "", true, true},
        {"主选项1窗口", "lanxiu::Container", "首页背景框1", {1, 70, 829, 483}, "", true, true},
        {"主选项2窗口", "lanxiu::Container", "首页背景框1", {0, 70, 606, 486}, "", false, true},
        // file page
        {"标签8", "lanxiu::Label", "主选项1窗口", {18, 24, 131, 16}, "选择要加解密的文件：", true, true},
        {"状态栏", "lanxiu::Label", "主选项1窗口", {149, 24, 328, 16}, "状态栏：文件加密可用于发送加密邮件。", true, true},
        {"文件名编辑框", "lanxiu::EditBox", "主选项1窗口", {16, 48, 469, 24}, "", true, true},
        {"浏览按钮", "lanxiu::FlatButton", "主选项1窗口", {493, 46, 72, 51}, "选择文件", true, true},
        {"标签7", "lanxiu::Label", "主选项1窗口", {18, 82, 59, 16}, "输入密码：", true, true},
        {"密码编辑框", "lanxiu::EditBox", "主选项1窗口", {88, 77, 157, 24}, "", true, true},
        {"标签9", "lanxiu::Label", "主选项1窗口", {264, 80, 59, 16}, "确认密码：", true, true},
        {"密码编辑框1", "lanxiu::EditBox", "主选项1窗口", {328, 77, 157, 24}, "", true, true},
        {"标签10", "lanxiu::Label", "主选项1窗口", {88, 106, 152, 16}, "解密时只输入此密码", true, true},
        {"标签11", "lanxiu::Label", "主选项1窗口", {328, 104, 152, 16}, "加密时需要确认密码", true, true},
        {"分隔条1", "lanxiu::Separator", "主选项1窗口", {1, 130, 592, 1}, "", true, true},
        {"u盘密码框", "QCheckBox", "主选项1窗口", {13, 154, 176, 16}, "用U盘作为密码钥匙进行加密", true, true},
        {"标签13", "lanxiu::Label", "主选项1窗口", {13, 178, 552, 24}, "（注意：请确定当前电脑只能有一个USB储存设备链接，否则可能判断错误的U盘信息。）", true, true},
        {"分隔条2", "lanxiu::Separator", "主选项1窗口", {1, 208, 592, 1}, "", true, true},
        {"标签6", "lanxiu::Label", "主选项1窗口", {13, 224, 184, 24}, "点击查看默认保存路径中的文件：", true, true},
        {"已加密文件超级按钮", "lanxiu::FlatButton", "主选项1窗口", {13, 258, 288, 38}, "单击打开已加密文件夹", true, true},
        {"查看已解密文件超级按钮", "lanxiu::FlatButton", "主选项1窗口", {293, 258, 288, 38}, "单击打开已解密文件夹", true, true},
        {"加密", "lanxiu::FlatButton", "主选项1窗口", {61, 319, 224, 48}, "加密(&E)", true, true},
        {"解密", "lanxiu::FlatButton", "主选项1窗口", {296, 319, 224, 48}, "解密(&D)", true, true},
        {"标签1", "lanxiu::Label", "主选项1窗口", {13, 394, 568, 88},
         "特别提示：\r\n\r\n    文件加密不适合加密大量数据，采用最新算法重叠加密。安全度高，速度慢。\r\n\r\n"
         "    加密程序加密前后的文件，使用相同的文件名称。为避免源文件被覆盖，选择保存文件时请注意不要和原文件相同的文件夹。"
         "如果你不熟悉路径选择操作，使用软件显示的默认路径。（默认路径：加密后的的文件保存在程序目录下“已加密的文件夹”中，"
         "解密后的文件保存在“已解密的文件夹”中。）", true, true},
        {"首页超文本浏览框", "lanxiu::WebView", "主选项1窗口", {600, 6, 261, 478}, "", true, true},
        // folder page
        {"图片框1", "lanxiu::PictureBox", "主选项2窗口", {9, 16, 32, 32}, "", true, true},
        {"标签3", "lanxiu::Label", "主选项2窗口", {48, 21, 318, 36}, "    重要提示：请不要用本软家加密与系统相关的文件夹！如windows、重要程序文件夹等等！", true, true},
        {"分组框1", "lanxiu::Container", "主选项2窗口", {1, 53, 603, 429}, "", true, true},
        {"图片框2", "lanxiu::PictureBox", "主选项2窗口", {17, 94, 31, 32}, "", true, true},
        {"编辑框1", "lanxiu::EditBox", "主选项2窗口", {60, 97, 394, 25}, " 请先选择文件夹……", true, true},
        {"选择文件夹", "lanxiu::FlatButton", "主选项2窗口", {467, 93, 104, 61}, "请选择文件夹", true, true},
        {"编辑框2", "lanxiu::EditBox", "主选项2窗口", {117, 129, 337, 25}, " 请先选择文件夹……", true, true},
        {"标签4", "lanxiu::Label", "主选项2窗口", {58, 134, 51, 15}, "操作状态", true, true},
        {"加密文件夹", "lanxiu::FlatButton", "主选项2窗口", {155, 276, 125, 38}, "加密文件夹", true, false},
        {"恢复文件夹", "lanxiu::FlatButton", "主选项2窗口", {293, 276, 125, 38}, "解密文件夹", true, false},
        {"状态栏1", "lanxiu::Label", "分组框1", {61, 13, 392, 24}, "状态栏", true, true},
        {"标签12", "lanxiu::Label", "分组框1", {56, 112, 51, 15}, "解密密码", true, true},
        {"文件夹密码框", "lanxiu::EditBox", "分组框1", {117, 109, 336, 24}, "", true, false},
        {"选择文件夹1", "lanxiu::FlatButton", "分组框1", {464, 104, 104, 29}, "设置密码", true, true},
        {"标签5", "lanxiu::Label", "分组框1", {29, 357, 504, 64},
         "关于文件夹加密：\r\n\r\n    文件夹加密设置解密密码密码，适合大量数据的快速加密，可有效防止电脑文件被搜索功能轻易找到，"
         "被复制抄袭。其加密安全度不高，不适合用于重要敏感文件加密。"
#ifdef Q_OS_LINUX
         "\r\n    注意：在 Linux 上，加密只是给文件夹改名，文件管理器仍能打开它，内容并未隐藏。"
#endif
         , true, true},
    };
    // clang-format on
    // What a screen reader finds walking the window.
    std::set<QObject*> found;
    std::vector<QAccessibleInterface*> walk{QAccessible::queryAccessibleInterface(window.get())};
    while (!walk.empty()) {
        QAccessibleInterface* at = walk.back();
        walk.pop_back();
        found.insert(at->object());
        for (int i = 0; i < at->childCount(); ++i) walk.push_back(at->child(i));
    }
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QWidget* w = Control(row.name);
        ASSERT_NE(w, nullptr);
        // The web view is one of two kinds behind one class; every other control is
        // exactly its kind.
        if (QString::fromLatin1(row.kind) == QLatin1String("lanxiu::WebView"))
            EXPECT_TRUE(w->inherits(row.kind)) << w->metaObject()->className();
        else
            EXPECT_STREQ(w->metaObject()->className(), row.kind);
        EXPECT_EQ(w->parentWidget()->objectName(), QString::fromUtf8(row.parent));
        EXPECT_EQ(w->geometry(), row.rect);
        EXPECT_EQ(TextOf(w), QString::fromUtf8(row.text));
        EXPECT_EQ(!w->isHidden(), row.visible);
        EXPECT_EQ(w->testAttribute(Qt::WA_Disabled), !row.enabled);
        // A screen reader has something to read for every control that it finds.
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(w);
        ASSERT_NE(accessible, nullptr);
        if (found.count(w) > 0) {
            EXPECT_FALSE(accessible->text(QAccessible::Name).isEmpty());
        }
    }
    // No control is missing from the table.
    int named = 0;
    for (QWidget* w : window->findChildren<QWidget*>())
        if (!w->objectName().isEmpty() && !w->objectName().startsWith(QLatin1String("qt_")))
            ++named;
    EXPECT_EQ(named, static_cast<int>(rows.size()));
}

// The window opens centred in the free part of the screen (the taskbar left out), and
// where it does not fit, with its title strip and close picture on the screen.
TEST(WindowPlace, CentredAndNeverWithItsTopOffTheScreen) {
    const QSize window(831, 601);
    const struct {
        const char* screen;
        QRect available;
        QPoint expected;
    } cases[] = {
        {"1920x1080, taskbar below", {0, 0, 1920, 1040}, {544, 219}},
        {"1280x1024 at 150%", {0, 0, 853, 655}, {11, 27}},
        {"1366x768 at 125%, too low", {0, 0, 1093, 578}, {131, 0}},
        {"a second screen left of the first", {-1280, 0, 1280, 984}, {-1056, 191}},
        {"taskbar at the top", {0, 40, 1024, 728}, {96, 103}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.screen);
        const QPoint at = PlaceWithin(c.available, window);
        EXPECT_EQ(at, c.expected);
        EXPECT_TRUE(c.available.contains(at));
    }
}

// Covers what the layout table leaves out: the frame, colours, fonts, cursors, password masks, the
// two file dialogs and the address of the web view.
TEST_F(MainWindowTest, FrameAndControlsLookAsGiven) {
    // The footer 标签2 is 831 wide and ends at 576 + 24 = 600, which leaves one row of the window
    // below it.
    EXPECT_EQ(window->size(), QSize(831, 601));
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("岚岫加密"));
    EXPECT_EQ(window->palette().color(QPalette::Window), QColor(64, 116, 213));
    EXPECT_FALSE(window->windowIcon().isNull());

    // pixelSize() returns -1 for a font set in points, so this also requires the size to be given
    // in pixels, which does not change with the screen's resolution.
    EXPECT_EQ(window->标题条->font().pixelSize(), 12);
    EXPECT_TRUE(window->标题条->font().bold());
    EXPECT_EQ(window->标题条->palette().color(QPalette::WindowText), QColor(Qt::white));
    EXPECT_EQ(window->标签3->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    EXPECT_EQ(window->状态栏->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    // Tests a single flag, so the vertical alignment is left open.
    EXPECT_TRUE(window->状态栏->alignment() & Qt::AlignHCenter);
    EXPECT_EQ(window->状态栏1->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    EXPECT_EQ(window->加密文件夹->font().pixelSize(), 14);
    EXPECT_EQ(window->主选项1->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(window->主选项标题2->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(window->图形按钮3->cursor().shape(), Qt::PointingHandCursor);

    for (EditBox* box : {window->密码编辑框, window->密码编辑框1}) {
        EXPECT_EQ(box->echoMode(), QLineEdit::Password);
        EXPECT_EQ(box->MaskCharacter(), 7);
    }
    EXPECT_EQ(window->文件夹密码框->MaskCharacter(), u'*');
    // What the user sees, not only what was asked: the style used to keep its own mask.
    window->文件夹密码框->setText(QStringLiteral("ab"));
    window->密码编辑框->setText(QStringLiteral("ab"));
    EXPECT_EQ(window->文件夹密码框->displayText(), QStringLiteral("**"));
    // displayText() is what the box draws, one mask per character. The mask asked for here is 7
    // but U+25CF is shown, whereas the * of 文件夹密码框 is shown as asked.
    EXPECT_EQ(window->密码编辑框->displayText(), QString(2, QChar(0x25CF)));
    EXPECT_EQ(window->文件名编辑框->echoMode(), QLineEdit::Normal);

    // The dialogs have no row in the layout table. The first chooses a file to open and the second
    // a place to save, so swapping them would show up here.
    EXPECT_EQ(window->通用对话框1.title(), QStringLiteral("请输入欲加解密的文件名："));
    EXPECT_EQ(window->通用对话框1.kind(), FileDialog::Kind::Open);
    EXPECT_EQ(window->通用对话框2.title(), QStringLiteral("请输入欲保存到的文件名："));
    EXPECT_EQ(window->通用对话框2.kind(), FileDialog::Kind::Save);
    EXPECT_TRUE(window->通用对话框1.fileName().isEmpty());

    // The expected address is computed from program instead of being written out: the test checks
    // that the view was given it, not which page it is.
    EXPECT_EQ(window->首页超文本浏览框->url().toString(), HomePageAddress(program));
}

// Every line of a note shows within its rectangle, whatever face stands in for the
// layout's font: the size is kept where it fits, and made smaller only as far as needed.
TEST_F(MainWindowTest, TheNotesShowEveryLineWhateverFontStandsIn) {
    for (Label* note : {window->标签1, window->标签3, window->标签5, window->标签13})
        EXPECT_LE(note->heightForWidth(note->width()), note->height()) << note->objectName().toStdString();

    Label* note = window->标签1;
    const struct {
        const char* family;
        int pixels;
    } fonts[] = {{"宋体", 12}, {"WenQuanYi Micro Hei", 12}, {"AR PL UMing CN", 16}, {"宋体", 20}};
    for (const auto& f : fonts) {
        SCOPED_TRACE(std::string(f.family) + " " + std::to_string(f.pixels));
        QFont font(QString::fromUtf8(f.family));
        font.setPixelSize(f.pixels);
        note->setFont(font);
        const bool fitted = note->heightForWidth(note->width()) <= note->height();
        note->KeepLinesWithin();
        EXPECT_LE(note->heightForWidth(note->width()), note->height());
        if (fitted) {
            EXPECT_EQ(note->font().pixelSize(), f.pixels) << "a font that fits is kept";
        } else {
            QFont larger = note->font();
            larger.setPixelSize(larger.pixelSize() + 1);
            note->setFont(larger);
            EXPECT_GT(note->heightForWidth(note->width()), note->height()) << "no smaller than needed";
        }
    }
}

// Switching may only hide and show the pages. Text, tick and dialog file name are set on one page,
// then read again after a visit to the other, so a page that was rebuilt or reset on the way would
// fail.
TEST_F(MainWindowTest, SwitchingPagesKeepsBothPagesAsTheyWere) {
    window->文件名编辑框->setText(QStringLiteral("/tmp/a.doc"));
    window->u盘密码框->setChecked(true);
    window->通用对话框1.setFileName(QStringLiteral("/tmp/a.doc"));

    QTest::mouseClick(window->主选项1, Qt::LeftButton);  // already shown: nothing changes
    EXPECT_FALSE(window->主选项1窗口->isHidden());
    EXPECT_TRUE(window->主选项2窗口->isHidden());

    QTest::mouseClick(window->主选项2, Qt::LeftButton);
    EXPECT_TRUE(window->主选项1窗口->isHidden());
    EXPECT_FALSE(window->主选项1窗口->isVisible());
    // The view is a child of the hidden page, so it must disappear along with it. This differs
    // from isHidden(), which speaks only of the widget itself.
    EXPECT_FALSE(window->首页超文本浏览框->isVisible());
    // True only if every ancestor up to the window is shown as well, so this check also relies on
    // the window being on show.
    EXPECT_TRUE(window->主选项2窗口->isVisible());
    window->编辑框1->setText(QStringLiteral("/home/me/photos"));

    QTest::mouseClick(window->主选项1, Qt::LeftButton);
    EXPECT_TRUE(window->主选项1窗口->isVisible());
    EXPECT_TRUE(window->主选项2窗口->isHidden());
    EXPECT_EQ(window->文件名编辑框->text(), QStringLiteral("/tmp/a.doc"));
    EXPECT_TRUE(window->u盘密码框->isChecked());
    EXPECT_EQ(window->通用对话框1.fileName(), QStringLiteral("/tmp/a.doc"));

    QTest::mouseClick(window->主选项2, Qt::LeftButton);
    EXPECT_EQ(window->编辑框1->text(), QStringLiteral("/home/me/photos"));
    // Putting a path straight into 编辑框1 and switching pages must not enable anything: these three
    // stay disabled as they were at the start.
    EXPECT_FALSE(window->加密文件夹->isEnabled());
    EXPECT_FALSE(window->恢复文件夹->isEnabled());
    EXPECT_FALSE(window->文件夹密码框->isEnabled());
}

// Captions look like part of the buttons above them, and 主选项标题2 even has the hand cursor, yet a
// click on it must not bring up the second page. A handler added to one of the three widgets would
// fail here.
TEST_F(MainWindowTest, CaptionsTitleAndFooterHaveNoHandler) {
    for (QWidget* w :
         std::initializer_list<QWidget*>{window->主选项标题1, window->主选项标题2, window->标签2}) {
        QTest::mouseClick(w, Qt::LeftButton);
        EXPECT_FALSE(window->主选项1窗口->isHidden());
        EXPECT_TRUE(window->主选项2窗口->isHidden());
    }
    EXPECT_TRUE(desktop.openedUrls.empty());
}

TEST_F(MainWindowTest, BannerOpensTheBannerAddressInTheBrowser) {
    QTest::mouseClick(window->图形按钮3, Qt::LeftButton);
    // Stops the test unless there is exactly one address, since the next line reads element 0.
    ASSERT_EQ(desktop.openedUrls.size(), 1u);
    EXPECT_EQ(desktop.openedUrls[0], BannerLinkAddress(program));
    // A bare setting names a page in the program's directory.
    EXPECT_EQ(ResolveAddress("home.html", "/opt/lanxiu"),
              QStringLiteral("file:///opt/lanxiu/home.html"));
    // An address that already has a scheme comes back unchanged, and the directory is ignored.
    EXPECT_EQ(ResolveAddress("https://example.org/x", "/opt/lanxiu"),
              QStringLiteral("https://example.org/x"));
}

TEST_F(MainWindowTest, MinimiseButtonMinimisesTheWindow) {
    QTest::mouseClick(window->启动窗口最小化按钮, Qt::LeftButton);
    // windowState() is a set of flags and may hold others, such as the active one, so only this
    // flag is tested.
    EXPECT_TRUE(window->windowState() & Qt::WindowMinimized);
}

TEST_F(MainWindowTest, InitFillsTheGuidBufferInWindowsLayout) {
    const ByteBuffer* guid = UsbDeviceInterfaceGuid();
    ASSERT_NE(guid, nullptr);
    const ByteBuffer expected = {0x10, 0xBF, 0xDC, 0xA5, 0x30, 0x65, 0xD2, 0x11,
                                 0x90, 0x1F, 0x00, 0xC0, 0x4F, 0xB9, 0x51, 0xED};
    // Length and order count as well as the values: the buffer must be exactly these 16 bytes.
    EXPECT_EQ(*guid, expected);
}

// A program write into an edit box is seen exactly as typing is, also when the
// text does not change, and it is seen before the write returns.
TEST_F(MainWindowTest, EveryWriteIntoAnEditBoxRaisesContentChanged) {
    EditBox* box = window->编辑框2;
    int seen = 0;
    QString textSeen;
    // With no context object the lambda runs directly inside the emit. It reads the box itself,
    // which shows that the new text is already in place when the signal arrives.
    QObject::connect(box, &EditBox::contentChanged, [&] {
        ++seen;
        textSeen = box->text();
    });
    box->SetContent(QStringLiteral(" 该文件夹可以解密！"));
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(textSeen, QStringLiteral(" 该文件夹可以解密！"));
    box->SetContent(QStringLiteral(" 该文件夹可以解密！"));  // unchanged text
    EXPECT_EQ(seen, 2);
    box->setFocus();
    QTest::keyClicks(box, QStringLiteral("ab"));
    // Typing reports once per character: 2 from the writes above, then one each for a and b.
    EXPECT_EQ(seen, 4);
    window->文件夹密码框->setEnabled(true);
    window->文件夹密码框->SetContent(QString());  // fires on a disabled box too
}

TEST_F(MainWindowTest, PasswordBoxesKeepAnyBytesTheyAreGiven) {
    // A derived USB password may hold bytes that are no character at all.
    Text bytes;
    // Holds the 255 values from 1 to 255 in rising order. Zero is left out because DecodeGbk stops
    // at it.
    for (int b = 1; b < 256; ++b) bytes.push_back(static_cast<char>(b));
    window->密码编辑框->SetContent(DecodeGbk(bytes));
    // The line edit must neither drop nor replace control codes or the characters that stand for
    // undecodable bytes. If it did, encoding its text would yield a different password from the
    // one given.
    EXPECT_EQ(EncodeGbk(window->密码编辑框->text()), bytes);
    window->密码编辑框->setFocus();
    // Typed characters are added to what the box holds, so the 255 bytes have to go first.
    window->密码编辑框->clear();
    QTest::keyClicks(window->密码编辑框, QStringLiteral("pa55"));
    EXPECT_EQ(window->密码编辑框->text(), QStringLiteral("pa55"));
    EXPECT_EQ(window->密码编辑框->displayText(), QString(4, QChar(0x25CF)));
}

// Checks the table by itself first, then against a real window, where ConnectEvents must report
// one connection for each row that belongs to MainWindow and is not a Created row.
TEST(WiringTable, EveryRowNamesAControlAndACommandOnce) {
    std::set<std::string> commands;
    for (const Wire& wire : WiringTable()) {
        // insert() returns false in second when the name is already in the set, so a command
        // listed twice fails here and is named.
        EXPECT_TRUE(commands.insert(wire.commandName).second) << wire.commandName;
        EXPECT_NE(wire.command, nullptr);
    }
    // Declared first so that it is destroyed last, after the program and the window that are given
    // it.
    FakeDesktop desktop;
    Program program{desktop, QDir::tempPath()};
    MainWindow window(desktop);
    // Set by hand, since this test builds the window itself and does not go through RunProgram.
    program.mainWindow = &window;
    int rowsForMain = 0;
    for (const Wire& wire : WiringTable())
        if (QString::fromUtf8(wire.window) == QLatin1String("MainWindow") &&
            wire.event != Event::Created)
            ++rowsForMain;
    // Created rows were left out of the expected number, so they must not be counted here. A row
    // left unconnected makes the result fall short of rowsForMain.
    EXPECT_EQ(ConnectEvents(&window, program), rowsForMain);
}

// Start-up and shutdown as the user meets them: the close button ends the loop with
// status 0, nothing is written to the program's directory, and the exit hook
// releases the GUID buffer once. Closing the window any other way (Alt+F4, the window
// list, the end of the session all send it a close event) ends the program the same
// way; it used to hide the window and leave the process running.
TEST(Lifecycle, EveryWayOfClosingEndsTheProgramCleanly) {
    const std::pair<const char*, std::function<void(MainWindow&)>> closers[] = {
        {"close picture",
         [](MainWindow& w) { QTest::mouseClick(w.启动窗口关闭按钮, Qt::LeftButton); }},
        {"close event", [](MainWindow& w) { w.close(); }},
    };
    // Each pass has its own directory, desktop and program and ends with the GUID buffer released,
    // so the second way of closing cannot profit from the first.
    for (const auto& [what, close] : closers) {
        QTemporaryDir dir;
        FakeDesktop desktop;
        Program program{desktop, dir.path()};
        // A zero timer fires only once events are processed, so this runs inside the loop that
        // RunProgram starts, when the window must already exist. close = close makes a copy
        // because C++17 does not let a lambda capture a structured binding directly.
        QTimer::singleShot(0, [&, close = close] {
            // A failed ASSERT leaves only this lambda, not the test. The loop then runs on until
            // the guard ends it.
            ASSERT_NE(program.mainWindow, nullptr);
            EXPECT_TRUE(program.mainWindow->isVisible());
            close(*program.mainWindow);
        });
        // A loop that did not end would hang the test: end it after a while instead.
        QTimer guard;
        guard.setSingleShot(true);
        // 99 differs from the expected 0, so a loop that has to be ended after 10000 ms is
        // reported as a failure. The guard is destroyed with its pass and cannot end the loop of
        // the next one.
        QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
        guard.start(10000);
        const int status = RunProgram(program);
        EXPECT_EQ(status, 0) << what;
        // The pointer must be cleared by the time RunProgram returns, so nothing can reach the
        // closed window through program.
        EXPECT_EQ(program.mainWindow, nullptr) << what;
        // Hidden entries are asked for too, so a dot file left behind also fails. Without
        // NoDotAndDotDot the directory's own "." and ".." would count as content.
        EXPECT_TRUE(QDir(dir.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
            << what;
        ASSERT_NE(UsbDeviceInterfaceGuid(), nullptr) << what;
        // The buffer is still there after RunProgram and goes only with this call. The first
        // release returns true and leaves a null pointer; the second finds nothing to release and
        // returns false, so releasing twice does no harm.
        EXPECT_TRUE(ReleaseProgramStateNow());
        EXPECT_EQ(UsbDeviceInterfaceGuid(), nullptr);
        EXPECT_FALSE(ReleaseProgramStateNow());
    }
}

}  // namespace
}  // namespace lanxiu
