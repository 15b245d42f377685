// What the keyboard's user sees of the focus: every control that Tab reaches shows where
// the focus is, with a mark that stands out from what it covers and from what lies
// beside it, and the page icons tell which page is shown.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <functional>
#include <map>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <set>
#include <vector>

#include "ui/main_window.h"
#include "ui/password_windows.h"
#include "ui/web_view.h"
#include "platform/fake/fake_desktop.h"
#include "window_fixture.h"

namespace lanxiu {
namespace {

// The relative luminance and contrast ratio of the web's accessibility guidelines.
double Luminance(QRgb c) {
    const auto linear = [](int channel) {
        const double v = channel / 255.0;
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(qRed(c)) + 0.7152 * linear(qGreen(c)) + 0.0722 * linear(qBlue(c));
}

double Contrast(QRgb a, QRgb b) {
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

struct Indicator {
    int changed = 0;     // pixels that the focus changes
    int needed = 0;      // a solid outline's worth: the pixels along the visible edge
    int strong = 0;      // changed pixels with 3:1 against what was there and beside them
    double ratio = 0;    // the contrast that `needed` of the changed pixels reach
    double median = 0;   // the contrast of the middle one of the changed pixels
};

// Focuses control in its (active) window and compares the window's pictures without
// and with the focus. A pixel of the indicator counts with the lower of two contrasts:
// its colour against the unfocused colour at the same place, and against every
// unchanged pixel beside it. The text cursor of a box is left out: it shows the focus
// too, but blinks and is a line, not a mark around the control.
Indicator Measure(QWidget* control) {
    QWidget* window = control->window();
    if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
    EXPECT_EQ(QApplication::focusWidget(), nullptr);
    // As after a Tab key: styles show the focus of some controls only to the keyboard.
    window->setAttribute(Qt::WA_KeyboardFocusChange);
    const QImage before = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    control->setFocus(Qt::TabFocusReason);
    window->setAttribute(Qt::WA_KeyboardFocusChange);
    EXPECT_TRUE(control->hasFocus()) << control->objectName().toStdString();
    QRect caret;
    if (auto* box = qobject_cast<QLineEdit*>(control)) {
        box->deselect();
        caret = box->inputMethodQuery(Qt::ImCursorRectangle).toRect().adjusted(-1, -1, 1, 1);
        caret.translate(box->mapTo(window, QPoint(0, 0)));
    }
    const QImage after = window->grab().toImage().convertToFormat(QImage::Format_RGB32);

    const QRect visible = control->visibleRegion().boundingRect().translated(
        control->mapTo(window, QPoint(0, 0)));
    const QRect area = visible.adjusted(-3, -3, 3, 3) & after.rect();
    const auto changedAt = [&](int x, int y) {
        return area.contains(x, y) && !caret.contains(x, y) &&
               before.pixel(x, y) != after.pixel(x, y);
    };
    std::vector<double> strength;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (!changedAt(x, y)) continue;
            const QRgb shown = after.pixel(x, y);
            double s = Contrast(shown, before.pixel(x, y));
            for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
                const int nx = x + dx, ny = y + dy;
                if (!after.rect().contains(nx, ny) || changedAt(nx, ny)) continue;
                s = std::min(s, Contrast(shown, after.pixel(nx, ny)));
            }
            strength.push_back(s);
        }
    }
    Indicator result;
    result.changed = int(strength.size());
    result.needed = 2 * (visible.width() + visible.height()) - 4;
    result.strong = int(std::count_if(strength.begin(), strength.end(),
                                      [](double s) { return s >= 3.0; }));
    std::sort(strength.begin(), strength.end(), std::greater<>());
    if (result.changed >= result.needed) result.ratio = strength[result.needed - 1];
    if (!strength.empty()) result.median = strength[strength.size() / 2];
    return result;
}

void Activate(QWidget* window) {
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
}

// Every control that Tab stops at in window, in the order of the chain.
std::vector<QWidget*> TabStops(QWidget* window) {
    std::vector<QWidget*> stops;
    std::set<QWidget*> seen;
    for (QWidget* w = window->nextInFocusChain(); w != window && seen.insert(w).second;
         w = w->nextInFocusChain())
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(window) && w->isEnabled() &&
            !w->focusProxy())
            stops.push_back(w);
    return stops;
}

void ExpectVisibleFocus(QWidget* window, const std::vector<const char*>& names) {
    Activate(window);
    std::set<QString> listed;
    for (const char* name : names) {
        SCOPED_TRACE(name);
        auto* control = window->findChild<QWidget*>(QString::fromUtf8(name));
        ASSERT_NE(control, nullptr);
        listed.insert(control->objectName());
        const Indicator seen = Measure(control);
        std::printf("focus %-24s changed %5d  strong %5d  needed %5d  ratio %5.2f  median %5.2f\n",
                    name, seen.changed, seen.strong, seen.needed, seen.ratio, seen.median);
        EXPECT_GT(seen.changed, 0) << "no indicator";
        EXPECT_GE(seen.ratio, 3.0) << seen.strong << " of " << seen.changed
                                   << " changed pixels reach 3:1; " << seen.needed
                                   << " are needed";
    }
    // A control that Tab reaches and the table leaves out would go unmeasured.
    for (QWidget* stop : TabStops(window)) {
        EXPECT_TRUE(listed.count(stop->objectName()))
            << "Tab stops at " << stop->metaObject()->className() << " \""
            << stop->objectName().toStdString() << "\"";
    }
}

class FocusTest : public MainWindowTest {};

TEST_F(FocusTest, EveryControlOfTheFilePageShowsItsFocus) {
    ExpectVisibleFocus(window.get(),
                       {"启动窗口最小化按钮", "启动窗口关闭按钮", "主选项1", "主选项2", "图形按钮3",
                        "文件名编辑框", "浏览按钮", "密码编辑框", "密码编辑框1", "u盘密码框",
                        "已加密文件超级按钮", "查看已解密文件超级按钮", "加密", "解密"});
}

TEST_F(FocusTest, EveryControlOfTheFolderPageShowsItsFocus) {
    QTest::mouseClick(window->主选项2, Qt::LeftButton);
    for (QWidget* w : std::initializer_list<QWidget*>{window->文件夹密码框, window->加密文件夹,
                                                      window->恢复文件夹})
        w->setEnabled(true);
    ExpectVisibleFocus(window.get(),
                       {"启动窗口最小化按钮", "启动窗口关闭按钮", "主选项1", "主选项2", "图形按钮3",
                        "编辑框1", "选择文件夹", "编辑框2", "文件夹密码框", "选择文件夹1",
                        "加密文件夹", "恢复文件夹"});
}

TEST(PasswordWindowFocus, EveryControlShowsItsFocus) {
    LoginWindow login(nullptr, QStringLiteral("888"));
    ExpectVisibleFocus(&login, {"编辑框1", "超级按钮2"});
    login.hide();
    SetPasswordWindow settings(nullptr);
    ExpectVisibleFocus(&settings, {"编辑框1", "编辑框2", "超级按钮2", "超级按钮1"});
}

// The page icons tell the shown page, to a screen reader as a checked state and to the eye
// as a bar inside the icon, after every way of changing pages: a click, the page keys, a
// click on the shown page's own icon, and a screen reader's toggle.
TEST_F(FocusTest, ThePageIconsTellWhichPageIsShown) {
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    const auto checked = [](QWidget* icon) {
        const QAccessible::State state = QAccessible::queryAccessibleInterface(icon)->state();
        EXPECT_TRUE(state.checkable) << icon->objectName().toStdString();
        return bool(state.checked);
    };
    const auto ask = [](QAbstractButton* icon) {
        QAccessibleActionInterface* actions =
            QAccessible::queryAccessibleInterface(icon)->actionInterface();
        ASSERT_NE(actions, nullptr);
        const QStringList names = actions->actionNames();
        actions->doAction(names.contains(QAccessibleActionInterface::toggleAction())
                              ? QAccessibleActionInterface::toggleAction()
                              : QAccessibleActionInterface::pressAction());
        QTest::qWait(50);  // the action's click is queued
    };
    struct Row {
        const char* what;
        std::function<void()> act;
        bool folderPage;
    };
    MainWindow& w = *window;
    const auto key = [&](Qt::Key k) {
        QWidget* target = QApplication::focusWidget();
        QTest::keyClick(target ? target : window.get(), k, Qt::ControlModifier);
    };
    const std::vector<Row> rows = {
        {"at start", [] {}, false},
        {"click the folder icon", [&] { QTest::mouseClick(w.主选项2, Qt::LeftButton); }, true},
        {"click it again", [&] { QTest::mouseClick(w.主选项2, Qt::LeftButton); }, true},
        {"Ctrl+1", [&] { key(Qt::Key_1); }, false},
        {"Ctrl+Tab", [&] { key(Qt::Key_Tab); }, true},
        {"Ctrl+2 on its page", [&] { key(Qt::Key_2); }, true},
        {"Space on the file icon", [&] {
             w.主选项1->setFocus(Qt::TabFocusReason);
             QTest::keyClick(w.主选项1, Qt::Key_Space);
         }, false},
        {"screen reader asks for the folder page", [&] { ask(w.主选项2); }, true},
        {"screen reader acts on the shown page's icon", [&] { ask(w.主选项2); }, true},
        {"screen reader asks for the file page", [&] { ask(w.主选项1); }, false},
    };
    // The lowest rows of each icon, drawn without the focus, when checked and when not.
    std::map<PictureButton*, QImage> shownMark, hiddenMark;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        row.act();
        ASSERT_EQ(w.主选项1窗口->isHidden(), row.folderPage);
        EXPECT_EQ(checked(w.主选项1), !row.folderPage);
        EXPECT_EQ(checked(w.主选项2), row.folderPage);
        QWidget* focused = QApplication::focusWidget();
        if (focused) focused->clearFocus();
        for (PictureButton* icon : {w.主选项1, w.主选项2}) {
            const QImage bottom =
                icon->grab().toImage().copy(0, icon->height() - 4, icon->width(), 3);
            (icon->isChecked() ? shownMark : hiddenMark)[icon] = bottom;
        }
        if (focused) focused->setFocus();
    }
    for (PictureButton* icon : {w.主选项1, w.主选项2}) {
        SCOPED_TRACE(icon->objectName().toStdString());
        ASSERT_TRUE(shownMark.count(icon) && hiddenMark.count(icon));
        EXPECT_NE(shownMark[icon], hiddenMark[icon]);
        // The bar stands out from the white ground that the icon shows there otherwise.
        const QImage& bar = shownMark[icon];
        EXPECT_GE(Contrast(bar.pixel(bar.width() / 2, 1), hiddenMark[icon].pixel(bar.width() / 2, 1)),
                  3.0);
    }
}

// The page view is no Tab stop, of either kind, also once its page is shown; a click
// still focuses it (the light view's text can be selected and copied).
TEST(WebViewFocus, TabPassesOverTheViewOfEitherKind) {
    const std::pair<const char*, WebView* (*)(QWidget*, Desktop&)> kinds[] = {
#ifdef LANXIU_ENGINE_PLUGIN
        {"engine view",
         [](QWidget* parent, Desktop& desktop) {
             return MakeWebView(parent, desktop, QStringLiteral(LANXIU_ENGINE_PLUGIN));
         }},
#endif
        {"light view", MakeLightWebView}};
    for (const auto& [what, make] : kinds) {
        SCOPED_TRACE(what);
        FakeDesktop desktop;
        QWidget window;
        auto* before = new QLineEdit(&window);
        WebView* view = make(&window, desktop);
        auto* after = new QLineEdit(&window);
        view->setGeometry(0, 30, 200, 200);
        after->move(0, 240);
        QSignalSpy loaded(view, &WebView::loadFinished);
        view->setUrl(QUrl(QStringLiteral("qrc:/assets/home.html")));
        Activate(&window);
        ASSERT_TRUE(QTest::qWaitFor([&] { return loaded.count() > 0; }, 20000));
        before->setFocus();
        QTest::keyClick(before, Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), after);
        QTest::keyClick(after, Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(QApplication::focusWidget(), before);
        for (QWidget* inside : view->findChildren<QWidget*>())
            EXPECT_FALSE(inside->focusPolicy() & Qt::TabFocus) << inside->metaObject()->className();
    }
}

}  // namespace
}  // namespace lanxiu
