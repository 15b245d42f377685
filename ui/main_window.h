#pragma once
// The main window: its own frame (title strip, minimise and close pictures, footer),
// the white content area with the page bar and the banner, and the two pages.
// Controls are built from the layout in main_window.cpp; the commands reach them by
// these member names, which are also their objectNames.
#include <QStringList>
#include <QWidget>
#include <functional>

#include "ui/controls.h"

class QCheckBox;

namespace lanxiu {

class Desktop;
class WebView;

// Where a window of size opens in the available part of a screen: centred, and with its
// top left corner inside when it is larger.
QPoint PlaceWithin(const QRect& available, const QSize& size);

class MainWindow : public QWidget {
    Q_OBJECT
public:
    // enginePlugin: the home page's view (ui/web_view.h, MakeWebView), which start-up
    // chooses; empty for the light view.
    explicit MainWindow(Desktop& desktop, const QString& enginePlugin = {});
    ~MainWindow() override;

    Desktop& desktop() { return desktop_; }

    // Long work on another thread holds the window open (ui/background_work.h). A close
    // asked for meanwhile, in any way (the close picture, the window manager, the
    // application quitting), is refused for the moment and carried out, as asked, once
    // the hold ends. Hold is false when the window is held already: one long command at
    // a time.
    [[nodiscard]] bool Hold();
    void Release();
    bool CloseDeferred() const { return closeDeferred_; }
    bool Held() const { return held_; }
    // While work runs: what a close asked for then does beside being deferred (the work
    // asks the user whether to stop it). Empty ends it.
    void OnCloseWhileHeld(std::function<void()> ask) { onCloseWhileHeld_ = std::move(ask); }

    // Frame.
    PictureBox* 图片框8;
    Label* 标题条;
    PictureButton* 启动窗口最小化按钮;
    PictureButton* 启动窗口关闭按钮;
    QLabel* 首页背景框1;
    Label* 标签2;

    // Content area: page bar, banner, pages.
    PictureButton* 主选项1;
    Label* 主选项标题1;
    PictureButton* 主选项2;
    Label* 主选项标题2;
    PictureButton* 图形按钮3;
    Container* 主选项1窗口;
    Container* 主选项2窗口;

    // File page.
    Label* 标签8;
    Label* 状态栏;
    EditBox* 文件名编辑框;
    FlatButton* 浏览按钮;
    Label* 标签7;
    EditBox* 密码编辑框;
    Label* 标签9;
    EditBox* 密码编辑框1;
    Label* 标签10;
    Label* 标签11;
    Separator* 分隔条1;
    QCheckBox* u盘密码框;
    Label* 标签13;
    Separator* 分隔条2;
    Label* 标签6;
    FlatButton* 已加密文件超级按钮;
    FlatButton* 查看已解密文件超级按钮;
    FlatButton* 加密;
    FlatButton* 解密;
    Label* 标签1;
    WebView* 首页超文本浏览框;
    FileDialog 通用对话框1;
    FileDialog 通用对话框2;

    // Folder page.
    PictureBox* 图片框1;
    Label* 标签3;
    Container* 分组框1;
    PictureBox* 图片框2;
    EditBox* 编辑框1;
    FlatButton* 选择文件夹;
    EditBox* 编辑框2;
    Label* 标签4;
    FlatButton* 加密文件夹;
    FlatButton* 恢复文件夹;
    Label* 状态栏1;
    Label* 标签12;
    EditBox* 文件夹密码框;
    FlatButton* 选择文件夹1;
    Label* 标签5;

signals:
    // One local file dropped on the file page, one local folder on the folder page;
    // several files, or folders, on the file page, for a batch.
    void fileDropped(const QString& path);
    void folderDropped(const QString& path);
    void filesDropped(const QStringList& paths);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void BuildFrame();
    void BuildFilePage(const QString& enginePlugin);
    void BuildFolderPage();
    void BuildKeyboard();
    // What a screen reader lists of the window (ui/accessible_tree.h).
    void BuildAccessibleTree();
    // Presses a page icon as a click does, then puts the focus on the shown page's first
    // control.
    void ShowPageByKey(QAbstractButton* icon);

    Desktop& desktop_;
    QPoint dragOffset_;
    bool dragging_ = false;
    bool held_ = false;
    bool closeDeferred_ = false;
    std::function<void()> onCloseWhileHeld_;
    bool askingOnClose_ = false;
};

}  // namespace lanxiu
