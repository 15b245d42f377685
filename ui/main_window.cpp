#include "ui/main_window.h"

#include <QAccessible>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCursor>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QMouseEvent>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <utility>

#include "platform/desktop.h"
#include "ui/accessible_tree.h"
#include "ui/layout.h"
#include "ui/web_view.h"

namespace lanxiu {

QPoint PlaceWithin(const QRect& available, const QSize& size) {
    // Centred; where the window is larger than the space, its top left corner stays in it,
    // so that the title strip with its close picture can always be reached.
    const int x = available.x() + std::max(0, (available.width() - size.width()) / 2);
    const int y = available.y() + std::max(0, (available.height() - size.height()) / 2);
    return {x, y};
}
MainWindow::MainWindow(Desktop& desktop, const QString& enginePlugin)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint),
      通用对话框1(FileDialog::Kind::Open, QStringLiteral("请输入欲加解密的文件名：")),
      通用对话框2(FileDialog::Kind::Save, QStringLiteral("请输入欲保存到的文件名：")),
      desktop_(desktop) {
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(QStringLiteral("岚岫加密"));
    setWindowIcon(QIcon(Picture(QStringLiteral(":/assets/icon.svg"), {32, 32})));
    setFixedSize(831, 601);
    // On the screen where the user is working, whole where it fits.
    const QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    if (screen != nullptr) move(PlaceWithin(screen->availableGeometry(), size()));

    BuildFrame();
    BuildFilePage(enginePlugin);
    BuildFolderPage();
    主选项2窗口->setVisible(false);
    BuildKeyboard();
    BuildAccessibleTree();

    // A file or folder dropped anywhere on the window lands here: the boxes would take it
    // as text, and the web view would open it.
    setAcceptDrops(true);
    for (QWidget* child : findChildren<QWidget*>()) {
        if (child != this) child->setAcceptDrops(false);
    }
}

namespace {

// The local paths that a drag carries, in the system's separators; none when any of
// them is not a local file or folder.
QStringList DroppedPaths(const QMimeData* data) {
    if (data == nullptr || !data->hasUrls() || data->urls().isEmpty()) return {};
    QStringList paths;
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile() || url.toLocalFile().isEmpty()) return {};
        paths.append(QDir::toNativeSeparators(url.toLocalFile()));
    }
    return paths;
}

// What a drop on a page does: the file page takes one file as its file, and several
// files, or folders, as a batch; the folder page takes one folder.
enum class DropUse { None, File, Batch, Folder };

DropUse UseOf(const QStringList& paths, bool filePage) {
    if (paths.isEmpty()) return DropUse::None;
    const QFileInfo first(paths.constFirst());
    if (!filePage) return paths.size() == 1 && first.isDir() ? DropUse::Folder : DropUse::None;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        if (!info.isFile() && !info.isDir()) return DropUse::None;
    }
    return paths.size() == 1 && first.isFile() ? DropUse::File : DropUse::Batch;
}

}  // namespace

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (UseOf(DroppedPaths(event->mimeData()), 主选项1窗口->isVisible()) != DropUse::None)
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
    const QStringList paths = DroppedPaths(event->mimeData());
    switch (UseOf(paths, 主选项1窗口->isVisible())) {
    case DropUse::None: return;
    case DropUse::File: emit fileDropped(paths.constFirst()); break;
    case DropUse::Batch: emit filesDropped(paths); break;
    case DropUse::Folder: emit folderDropped(paths.constFirst()); break;
    }
    event->acceptProposedAction();
}

MainWindow::~MainWindow() = default;

bool MainWindow::Hold() {
    if (held_) return false;
    held_ = true;
    return true;
}

void MainWindow::Release() {
    held_ = false;
    // Queued: the command that held the window finishes (and shows its outcome) before
    // the window goes, as it would after a click on the close picture.
    if (closeDeferred_) QTimer::singleShot(0, this, [this] { close(); });
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Closing now would destroy the window under the command that waits for its work,
    // or end the program while a file is half written.
    if (held_) {
        closeDeferred_ = true;
        event->ignore();
        // A close that seemed to do nothing would be asked again and again: the user is
        // told, once at a time, and may stop the work.
        if (onCloseWhileHeld_ && !askingOnClose_) {
            askingOnClose_ = true;
            const std::function<void()> ask = onCloseWhileHeld_;
            ask();
            askingOnClose_ = false;
        }
        return;
    }
    closeDeferred_ = false;
    QWidget::closeEvent(event);
}

void MainWindow::BuildKeyboard() {
    // Ctrl+1 and Ctrl+2 choose a page; Ctrl+Tab, Ctrl+PgDn and their reverses go to the
    // other one, as between the tabs of a browser. The keys press the page icons, so the
    // same commands run as for a click. (Shift+Tab arrives as Backtab.)
    const auto bind = [this](const QList<QKeySequence>& keys, auto icon) {
        auto* shortcut = new QShortcut(this);
        shortcut->setKeys(keys);
        connect(shortcut, &QShortcut::activated, this, [this, icon] { ShowPageByKey(icon()); });
    };
    bind({QKeySequence(Qt::CTRL | Qt::Key_1)}, [this] { return 主选项1; });
    bind({QKeySequence(Qt::CTRL | Qt::Key_2)}, [this] { return 主选项2; });
    bind({QKeySequence(Qt::CTRL | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab),
          QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab),
          QKeySequence(Qt::CTRL | Qt::Key_PageDown), QKeySequence(Qt::CTRL | Qt::Key_PageUp)},
         [this] { return 主选项1窗口->isHidden() ? 主选项1 : 主选项2; });

    // The folder page's buttons get access keys like the file page's "加密(&E)". An "&"
    // in their captions would change the texts that the page is known by, so the keys
    // are set on the buttons alone and show no underline. Keys of the hidden page do
    // nothing, so Alt+E and Alt+D mean encrypt and decrypt on either page.
    选择文件夹->setShortcut(QKeySequence(Qt::ALT | Qt::Key_O));
    加密文件夹->setShortcut(QKeySequence(Qt::ALT | Qt::Key_E));
    恢复文件夹->setShortcut(QKeySequence(Qt::ALT | Qt::Key_D));
    选择文件夹1->setShortcut(QKeySequence(Qt::ALT | Qt::Key_P));

    // Enter in the unlock password box unlocks, once the folder can be unlocked.
    connect(文件夹密码框, &QLineEdit::returnPressed, this, [this] {
        if (恢复文件夹->isEnabled()) 恢复文件夹->click();
    });

    // Tab follows the folder page from top to bottom, and the page bar and the page
    // come before the banner and the frame's buttons, which Tab reaches last.
    for (auto [before, after] : {std::pair<QWidget*, QWidget*>{编辑框2, 文件夹密码框},
                                 {文件夹密码框, 选择文件夹1},
                                 {选择文件夹1, 加密文件夹},
                                 {加密文件夹, 恢复文件夹},
                                 {恢复文件夹, 图形按钮3},
                                 {图形按钮3, 启动窗口最小化按钮},
                                 {启动窗口最小化按钮, 启动窗口关闭按钮}})
        setTabOrder(before, after);
    文件名编辑框->setFocus();
}

void MainWindow::ShowPageByKey(QAbstractButton* icon) {
    icon->click();
    QWidget* first = 主选项1窗口->isHidden() ? static_cast<QWidget*>(选择文件夹) : 文件名编辑框;
    first->setFocus(Qt::ShortcutFocusReason);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    // The frameless window moves when its title strip is dragged, as users expect.
    if (watched == 标题条 && event->type() == QEvent::MouseButtonPress) {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() == Qt::LeftButton) {
            if (windowHandle() && windowHandle()->startSystemMove()) return true;
            dragging_ = true;
            dragOffset_ = e->globalPosition().toPoint() - frameGeometry().topLeft();
            return true;
        }
    } else if (watched == 标题条 && event->type() == QEvent::MouseMove && dragging_) {
        move(static_cast<QMouseEvent*>(event)->globalPosition().toPoint() - dragOffset_);
        return true;
    } else if (watched == 标题条 && event->type() == QEvent::MouseButtonRelease) {
        dragging_ = false;
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace lanxiu
