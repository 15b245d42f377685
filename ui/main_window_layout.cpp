// The main window's layout: the frame, the two pages and what a screen reader is shown of
// them, built from the layout's table of controls. (What the window does is main_window.cpp.)
#include <QAccessible>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <utility>

#include "platform/desktop.h"
#include "platform/path_syntax.h"
#include "ui/accessible_tree.h"
#include "ui/layout.h"
#include "ui/main_window.h"
#include "ui/web_view.h"

namespace lanxiu {
namespace {

const QColor kFrameBlue(64, 116, 213);
const QColor kStatusBlue(0, 0, 255);

}  // namespace

void MainWindow::BuildFrame() {
    SetColours(this, QColor(), kFrameBlue);
    图片框8 = new PictureBox(this, Picture(QStringLiteral(":/assets/icon.svg"), {32, 32}),
                             PictureBox::Fit::Scaled, QColor());
    Place(图片框8, "图片框8", {1, 1, 22, 22}, QStringLiteral("岚岫加密图标"));

    const QPixmap strip = Picture(QStringLiteral(":/assets/title_strip.svg"), {831, 23});
    标题条 = MakeLabel(this, "标题条", {24, 0, 810, 24}, QStringLiteral(" 岚岫加密"),
                       {Qt::white, QColor(), Qt::AlignLeft, false});
    标题条->setFont(SongFont(12, true));
    标题条->SetBackgroundPicture(strip);
    标题条->installEventFilter(this);

    启动窗口最小化按钮 =
        MakePictureButton(this, "启动窗口最小化按钮", {752, 3, 32, 18}, ":/assets/minimise.svg",
                          {32, 18}, QStringLiteral("最小化"), false);
    启动窗口关闭按钮 =
        MakePictureButton(this, "启动窗口关闭按钮", {784, 3, 36, 18}, ":/assets/close.svg",
                          {36, 18}, QStringLiteral("关闭"), false);

    首页背景框1 = new QLabel(this);
    Place(首页背景框1, "首页背景框1", {2, 24, 827, 552}, QStringLiteral("内容区"));
    SetColours(首页背景框1, QColor(), Qt::white);

    标签2 = MakeLabel(this, "标签2", {0, 576, 831, 24}, QStringLiteral(" 版本： V 1.0"),
                      {Qt::white, QColor(), Qt::AlignLeft, false});
    标签2->SetBackgroundPicture(strip);

    QWidget* area = 首页背景框1;
    主选项1 = MakePictureButton(area, "主选项1", {22, 16, 46, 41}, ":/assets/page_file.svg",
                                {46, 41}, QStringLiteral("文件加密"), true);
    主选项标题1 = MakeLabel(area, "主选项标题1", {22, 56, 46, 16}, QStringLiteral("文件加密"),
                            {Qt::black, Qt::white, Qt::AlignHCenter, false});
    主选项2 = MakePictureButton(area, "主选项2", {108, 16, 46, 41}, ":/assets/page_folder.svg",
                                {46, 41}, QStringLiteral("文件夹加密"), true);
    主选项标题2 = MakeLabel(area, "主选项标题2", {96, 56, 66, 16}, QStringLiteral("文件夹加密"),
                            {Qt::black, Qt::white, Qt::AlignHCenter, false});
    主选项标题2->setCursor(Qt::PointingHandCursor);
    图形按钮3 = MakePictureButton(area, "图形按钮3", {640, 15, 131, 50}, ":/assets/banner.svg",
                                  {131, 50}, QStringLiteral("岚岫加密主页"), true);

    主选项1窗口 = new Container(area, false);
    Place(主选项1窗口, "主选项1窗口", {1, 70, 829, 483}, QStringLiteral("文件加密页"));
    主选项2窗口 = new Container(area, false);
    Place(主选项2窗口, "主选项2窗口", {0, 70, 606, 486}, QStringLiteral("文件夹加密页"));
    主选项1->ShowsPage(主选项1窗口);
    主选项2->ShowsPage(主选项2窗口);
}

void MainWindow::BuildFilePage(const QString& enginePlugin) {
    QWidget* page = 主选项1窗口;
    标签8 = MakeLabel(page, "标签8", {18, 24, 131, 16}, QStringLiteral("选择要加解密的文件："));
    状态栏 = MakeLabel(page, "状态栏", {149, 24, 328, 16},
                       QStringLiteral("状态栏：文件加密可用于发送加密邮件。"),
                       {kStatusBlue, Qt::white, Qt::AlignHCenter, false});
    文件名编辑框 = MakeEdit(page, "文件名编辑框", {16, 48, 469, 24}, EditBox::Border::Sunken, {});
    文件名编辑框->SetCaption(标签8);
    浏览按钮 = MakeButton(page, "浏览按钮", {493, 46, 72, 51}, QStringLiteral("选择文件"));
    标签7 = MakeLabel(page, "标签7", {18, 82, 59, 16}, QStringLiteral("输入密码："));
    密码编辑框 = MakeEdit(page, "密码编辑框", {88, 77, 157, 24}, EditBox::Border::Sunken, {});
    密码编辑框->SetCaption(标签7);
    密码编辑框->SetMaskCharacter(7);
    标签9 = MakeLabel(page, "标签9", {264, 80, 59, 16}, QStringLiteral("确认密码："));
    密码编辑框1 = MakeEdit(page, "密码编辑框1", {328, 77, 157, 24}, EditBox::Border::Sunken, {});
    密码编辑框1->SetCaption(标签9);
    密码编辑框1->SetMaskCharacter(7);
    标签10 = MakeLabel(page, "标签10", {88, 106, 152, 16}, QStringLiteral("解密时只输入此密码"));
    标签11 = MakeLabel(page, "标签11", {328, 104, 152, 16}, QStringLiteral("加密时需要确认密码"));
    分隔条1 = new Separator(page);
    Place(分隔条1, "分隔条1", {1, 130, 592, 1}, QStringLiteral("分隔线"));

    u盘密码框 = new QCheckBox(QStringLiteral("用U盘作为密码钥匙进行加密"), page);
    Place(u盘密码框, "u盘密码框", {13, 154, 176, 16}, QStringLiteral("用U盘作为密码钥匙进行加密"));
    ShowFocusRing(u盘密码框);
    标签13 = MakeLabel(page, "标签13", {13, 178, 552, 24},
                       QStringLiteral("（注意：请确定当前电脑只能有一个USB储存设备链接，"
                                      "否则可能判断错误的U盘信息。）"));
    分隔条2 = new Separator(page);
    Place(分隔条2, "分隔条2", {1, 208, 592, 1}, QStringLiteral("分隔线"));
    标签6 = MakeLabel(page, "标签6", {13, 224, 184, 24},
                      QStringLiteral("点击查看默认保存路径中的文件："));
    已加密文件超级按钮 = MakeButton(page, "已加密文件超级按钮", {13, 258, 288, 38},
                                    QStringLiteral("单击打开已加密文件夹"));
    查看已解密文件超级按钮 = MakeButton(page, "查看已解密文件超级按钮", {293, 258, 288, 38},
                                        QStringLiteral("单击打开已解密文件夹"));
    加密 = MakeButton(page, "加密", {61, 319, 224, 48}, QStringLiteral("加密(&E)"));
    解密 = MakeButton(page, "解密", {296, 319, 224, 48}, QStringLiteral("解密(&D)"));
    标签1 = MakeLabel(
        page, "标签1", {13, 394, 568, 88},
        QStringLiteral(
            "特别提示：\r\n\r\n"
            "    文件加密不适合加密大量数据，采用最新算法重叠加密。安全度高，速度慢。\r\n\r\n"
            "    加密程序加密前后的文件，使用相同的文件名称。为避免源文件被覆盖，"
            "选择保存文件时请注意不要和原文件相同的文件夹。如果你不熟悉路径选择操作，"
            "使用软件显示的默认路径。（默认路径：加密后的的文件保存在程序目录下"
            "“已加密的文件夹”中，解密后的文件保存在“已解密的文件夹”中。）"),
        {Qt::black, Qt::white, Qt::AlignLeft, true});

    首页超文本浏览框 = MakeWebView(page, desktop_, enginePlugin);
    Place(首页超文本浏览框, "首页超文本浏览框", {600, 6, 261, 478}, QStringLiteral("首页"));
}

void MainWindow::BuildFolderPage() {
    QWidget* page = 主选项2窗口;
    图片框1 = new PictureBox(page, Picture(QStringLiteral(":/assets/warning_icon.svg"), {32, 32}),
                             PictureBox::Fit::Natural, Qt::white);
    Place(图片框1, "图片框1", {9, 16, 32, 32}, QStringLiteral("提示图标"));
    标签3 = MakeLabel(page, "标签3", {48, 21, 318, 36},
                      QStringLiteral("    重要提示：请不要用本软家加密与系统相关的文件夹！"
                                     "如windows、重要程序文件夹等等！"),
                      {QColor(255, 0, 0), Qt::white, Qt::AlignLeft, true});
    标签3->setFont(SongFont(12));

    分组框1 = new Container(page, true);
    Place(分组框1, "分组框1", {1, 53, 603, 429}, QStringLiteral("文件夹加密"));

    图片框2 = new PictureBox(page, Picture(QStringLiteral(":/assets/folder_icon.svg"), {32, 32}),
                             PictureBox::Fit::Natural, Qt::white);
    Place(图片框2, "图片框2", {17, 94, 31, 32}, QStringLiteral("文件夹图标"));
    编辑框1 = MakeEdit(page, "编辑框1", {60, 97, 394, 25}, EditBox::Border::Single,
                       QStringLiteral("文件夹路径"), QStringLiteral(" 请先选择文件夹……"));
    选择文件夹 = MakeButton(page, "选择文件夹", {467, 93, 104, 61}, QStringLiteral("请选择文件夹"));
    编辑框2 = MakeEdit(page, "编辑框2", {117, 129, 337, 25}, EditBox::Border::Single, {},
                       QStringLiteral(" 请先选择文件夹……"));
    标签4 = MakeLabel(page, "标签4", {58, 134, 51, 15}, QStringLiteral("操作状态"));
    编辑框2->SetCaption(标签4);
    加密文件夹 = MakeButton(page, "加密文件夹", {155, 276, 125, 38}, QStringLiteral("加密文件夹"));
    加密文件夹->setFont(KaiFont(14));
    恢复文件夹 = MakeButton(page, "恢复文件夹", {293, 276, 125, 38}, QStringLiteral("解密文件夹"));
    恢复文件夹->setFont(KaiFont(14));

    QWidget* group = 分组框1;
    状态栏1 = MakeLabel(group, "状态栏1", {61, 13, 392, 24}, QStringLiteral("状态栏"),
                        {kStatusBlue, Qt::white, Qt::AlignHCenter, false});
    标签12 = MakeLabel(group, "标签12", {56, 112, 51, 15}, QStringLiteral("解密密码"));
    文件夹密码框 =
        MakeEdit(group, "文件夹密码框", {117, 109, 336, 24}, EditBox::Border::Sunken, {});
    文件夹密码框->SetCaption(标签12);
    文件夹密码框->SetMaskCharacter(u'*');
    文件夹密码框->setEnabled(false);
    选择文件夹1 = MakeButton(group, "选择文件夹1", {464, 104, 104, 29}, QStringLiteral("设置密码"));
    QString note = QStringLiteral(
        "关于文件夹加密：\r\n\r\n"
        "    文件夹加密设置解密密码密码，适合大量数据的快速加密，"
        "可有效防止电脑文件被搜索功能轻易找到，被复制抄袭。"
        "其加密安全度不高，不适合用于重要敏感文件加密。");
    if (FileBrowserOpensLockedFolders()) {
        // The new name hides a folder only from Windows' file browser; a Linux user must
        // not believe that the contents are out of sight. One more line still fits the label.
        note += QStringLiteral(
            "\r\n    注意：在 Linux 上，加密只是给文件夹改名，"
            "文件管理器仍能打开它，内容并未隐藏。");
    }
    标签5 = MakeLabel(group, "标签5", {29, 357, 504, 64}, note,
                      {Qt::black, Qt::white, Qt::AlignLeft, true});

    // The group box holds the page's lower half. Every control of the page that reaches
    // into its area is drawn above it: the path and status rows, the two buttons, and
    // the warning, whose last 4 pixels would otherwise lie under the group box's border.
    const QRect groupArea = 分组框1->geometry();
    for (QWidget* control : page->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (control != 分组框1 && control->geometry().intersects(groupArea)) control->raise();
}

void MainWindow::BuildAccessibleTree() {
    // The window icon, the title that repeats the window's name, the captions under the
    // page icons (which carry the same names), the lines and the pictures beside the
    // folder page's texts only decorate.
    for (QWidget* decoration : std::initializer_list<QWidget*>{
             图片框8, 标题条, 主选项标题1, 主选项标题2, 分隔条1, 分隔条2, 图片框1, 图片框2})
        LeaveOutOfAccessibleTree(decoration);
    // The white background under the page bar and the pages, and the frame drawn around
    // the folder page's lower half: their controls are listed as the page's own.
    for (Label* note : {标签1, 标签3, 标签5, 标签13}) {
        ReadAsParagraph(note);
        note->KeepLinesWithin();
    }
    ListChildrenInPlace(首页背景框1);
    ListChildrenInPlace(分组框1);
    for (QWidget* page : {主选项1窗口, 主选项2窗口})
        TidyAccessibleChildren(page, QAccessible::Grouping);
    // A plain widget, which screen readers would take for a pane inside some other window:
    // it is the application's window.
    TidyAccessibleChildren(this, QAccessible::Window);
}

}  // namespace lanxiu
