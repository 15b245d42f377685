// What a screen reader is told of each outcome without the focus moving: every text that
// a command writes into a status control is told once, in the order written, and what a
// command writes again and again (the hint at each key, the percentage of long work) is
// not told over and over. Heard with accessibility switched on as a bridge switches it on,
// in the form that this system's bridge speaks: a notification that comes into view
// (AT-SPI) or a value change that carries the text (UI Automation).
#include <gtest/gtest.h>

#include <QAccessible>
#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <QDir>
#include <QTest>
#include <string_view>
#include <vector>

#include "filecrypt/status_texts.h"
#include "folderlock/folder_texts.h"
#include "platform/accessibility_bridge.h"
#include "ui/announcer.h"
#include "ui/password_windows.h"
#include "usbkey/usb_key_texts.h"
#include "window_fixture.h"

namespace lanxiu {
namespace {

const QString kSuffix = QStringLiteral(".{20D04FE0-3AEA-1069-A2D8-08002B30309D}");

QString Q(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

struct Told {
    QAccessible::Role role;
    QString text;
    bool inWindowTree;  // whether the window lists the object that told it
};
std::vector<Told> told;

bool Listed(QAccessibleInterface* iface) {
    QAccessibleInterface* parent = iface->parent();
    return parent != nullptr && parent->indexOfChild(iface) >= 0;
}

void Hear(QAccessibleEvent* event) {
    QAccessibleInterface* iface = event->accessibleInterface();
    if (iface == nullptr) return;
    if (SystemAccessibilityBridge() == AccessibilityBridge::AtSpi &&
        event->type() == QAccessible::ObjectShow && iface->role() == QAccessible::Notification)
        told.push_back({iface->role(), iface->text(QAccessible::Name), Listed(iface)});
    if (SystemAccessibilityBridge() == AccessibilityBridge::UiAutomation &&
        event->type() == QAccessible::ValueChanged) {
        const QVariant value = static_cast<QAccessibleValueChangeEvent*>(event)->value();
        if (value.typeId() == QMetaType::QString)
            told.push_back({iface->role(), value.toString(), Listed(iface)});
    }
}

class AnnouncementTest : public MainWindowTest {
protected:
    void SetUp() override {
        platformAccessibility()->setActive(true);
        MainWindowTest::SetUp();
        // Heard from here on, the window's own showing left out, once the window has
        // been active long enough for a screen reader to have told it.
        QTest::qWait(700);
        QAccessible::installUpdateHandler(&Hear);
        told.clear();
    }
    void TearDown() override {
        QAccessible::installUpdateHandler(nullptr);
        platformAccessibility()->setActive(false);
        told.clear();
    }
    static QPlatformAccessibility* platformAccessibility() {
        return QGuiApplicationPrivate::platformIntegration()->accessibility();
    }
    // What was told since the last call, once the command has handed back to the loop.
    std::vector<QString> Heard() {
        QCoreApplication::processEvents();
        std::vector<QString> texts;
        for (const Told& t : told) {
            if (SystemAccessibilityBridge() == AccessibilityBridge::AtSpi) {
                // Beside the window's controls, not one of them.
                EXPECT_FALSE(t.inWindowTree) << t.text.toStdString();
            }
            texts.push_back(t.text);
        }
        told.clear();
        return texts;
    }
    QString Folder(const QString& name) {
        EXPECT_TRUE(QDir(dir.path()).mkpath(name));
        return QDir::toNativeSeparators(dir.filePath(name));
    }
};

using Texts = std::vector<QString>;

TEST_F(AnnouncementTest, EveryOutcomeOfAFilePageCommandIsToldOnce) {
    QTest::mouseClick(window->加密, Qt::LeftButton);
    EXPECT_EQ(Heard(), Texts{Q(status_text::kEncryptPasswordEmpty)});
    // The same outcome again is a new outcome, and told again.
    QTest::mouseClick(window->加密, Qt::LeftButton);
    EXPECT_EQ(Heard(), Texts{Q(status_text::kEncryptPasswordEmpty)});

    // Each key writes the hint into the status label: it is told when it replaces the
    // outcome, not at every key.
    QTest::keyClicks(window->密码编辑框, QStringLiteral("abc"));
    EXPECT_EQ(Heard(), Texts{Q(usb_key_text::kMailHint)});
    QTest::keyClicks(window->密码编辑框1, QStringLiteral("abd"));
    EXPECT_EQ(Heard(), Texts{});
    QTest::mouseClick(window->加密, Qt::LeftButton);
    EXPECT_EQ(Heard(), Texts{Q(status_text::kEncryptPasswordsDiffer)});
}

TEST_F(AnnouncementTest, LongWorkIsToldAtItsStartAndEndButNotEveryPercent) {
    const QString input = dir.filePath(QStringLiteral("notes.txt"));
    {
        QFile file(input);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(300000, 'x'));
    }
    window->文件名编辑框->SetContent(QDir::toNativeSeparators(input));
    QTest::keyClicks(window->密码编辑框, QStringLiteral("pw"));
    QTest::keyClicks(window->密码编辑框1, QStringLiteral("pw"));
    Heard();
    desktop.saveAnswers.push_back(QDir::toNativeSeparators(dir.filePath(QStringLiteral("c.lx"))));
    QTest::mouseClick(window->加密, Qt::LeftButton);
    EXPECT_EQ(Heard(), (Texts{Q(status_text::kEncryptWorking), Q(status_text::kEncryptDone)}));
}

TEST_F(AnnouncementTest, TheFolderPageTellsTheStateAndThePromptTogetherInOrder) {
    QTest::mouseClick(window->主选项2, Qt::LeftButton);
    Heard();
    const QString locked = Folder(QStringLiteral("photos") + kSuffix);
    desktop.folderAnswers.push_back(locked);
    QTest::mouseClick(window->选择文件夹, Qt::LeftButton);
    // One utterance: two told one after the other would have the second cut the first.
    const QString stateAndPrompt =
        Q(folder_text::kUnlockable).trimmed() + u' ' + Q(folder_text::kEnterPassword);
    EXPECT_EQ(Heard(), Texts{stateAndPrompt});

    window->文件夹密码框->SetContent(QStringLiteral("wrong"));
    for (int attempt = 0; attempt < 2; ++attempt) {
        QTest::mouseClick(window->恢复文件夹, Qt::LeftButton);
        EXPECT_EQ(Heard(), Texts{Q(folder_text::kWrongPassword)}) << attempt;
    }

    // The right password (a program that never had a settings file takes the empty
    // one): the message of two lines is read as one, then the folder's new state. The
    // state judged again before the unlock, unchanged, is not told.
    window->文件夹密码框->SetContent(QString());
    QTest::mouseClick(window->恢复文件夹, Qt::LeftButton);
    EXPECT_EQ(Heard(), Texts{Q(folder_text::kUnlockDone).simplified() + u' ' +
                             Q(folder_text::kLockable).trimmed()});
}

TEST_F(AnnouncementTest, APasswordWindowTellsItsMessage) {
    SetPasswordWindow settings(window.get());
    program.setPasswordWindow = &settings;
    ASSERT_EQ(ConnectEvents(&settings, program), 2);
    settings.show();
    QTest::qWait(700);  // the window told first
    Heard();
    settings.编辑框1->SetContent(QStringLiteral("one"));
    settings.编辑框2->SetContent(QStringLiteral("two"));
    QTest::mouseClick(settings.超级按钮2, Qt::LeftButton);
    EXPECT_EQ(Heard(), Texts{QStringLiteral("两次输入的密码不一致，请重新输入。")});
    program.setPasswordWindow = nullptr;
}

// A window active again (a dialog closed) has the screen reader telling the window and
// its focus: the outcome waits a moment rather than be cut short by that.
TEST_F(AnnouncementTest, AnOutcomeRightAfterTheWindowComesBackWaitsAMoment) {
    QTest::mouseClick(window->加密, Qt::LeftButton);
    EXPECT_EQ(Heard(), Texts{Q(status_text::kEncryptPasswordEmpty)});
    QEvent activated(QEvent::WindowActivate);
    QCoreApplication::sendEvent(window.get(), &activated);
    QTest::mouseClick(window->加密, Qt::LeftButton);
    EXPECT_EQ(Heard(), Texts{});
    QTest::qWait(700);
    EXPECT_EQ(Heard(), Texts{Q(status_text::kEncryptPasswordEmpty)});
}

TEST_F(AnnouncementTest, NothingIsToldWhereNobodyListens) {
    platformAccessibility()->setActive(false);
    QTest::mouseClick(window->加密, Qt::LeftButton);
    platformAccessibility()->setActive(true);
    EXPECT_EQ(Heard(), Texts{});
}

}  // namespace
}  // namespace lanxiu
