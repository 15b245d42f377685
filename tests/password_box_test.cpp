// A password box tells nothing of its characters: not in the accessibility events that
// every process of the session can listen to, not in the answers to a screen reader's
// questions, and not in undo records left behind once the box is emptied. Every password
// box of the three windows is typed into key by key, with accessibility switched on as an
// assistive technology would switch it on.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <QDir>
#include <QTest>
#include <vector>

#include "fileio/whole_file.h"
#include "password/password_store.h"
#include "platform/text.h"
#include "ui/password_windows.h"
#include "window_fixture.h"

namespace lanxiu {
namespace {

const QString kMarker = QStringLiteral("Mk7secret");

// Whether a text carries the marker or any one of its characters (none of which a
// caption, a placeholder or a mask contains).
bool Leaks(const QString& text) {
    for (QChar c : kMarker)
        if (text.contains(c)) return true;
    return false;
}

struct Heard {
    QObject* object;
    QAccessible::Event type;
    QString text;  // every text that the event carries
    QString inserted;
};
std::vector<Heard> heard;

void Record(QAccessibleEvent* event) {
    QString text;
    switch (event->type()) {
    case QAccessible::TextInserted:
        text = static_cast<QAccessibleTextInsertEvent*>(event)->textInserted();
        break;
    case QAccessible::TextRemoved:
        text = static_cast<QAccessibleTextRemoveEvent*>(event)->textRemoved();
        break;
    case QAccessible::TextUpdated: {
        auto* update = static_cast<QAccessibleTextUpdateEvent*>(event);
        text = update->textRemoved() + u'|' + update->textInserted();
        break;
    }
    case QAccessible::ValueChanged:
        text = static_cast<QAccessibleValueChangeEvent*>(event)->value().toString();
        break;
    default:
        break;
    }
    // What a bridge reads of the object when it hears of it.
    if (QAccessibleInterface* iface = event->accessibleInterface()) {
        for (auto t : {QAccessible::Name, QAccessible::Value, QAccessible::Description})
            text += u'|' + iface->text(t);
    }
    const QString inserted = event->type() == QAccessible::TextInserted
                                 ? static_cast<QAccessibleTextInsertEvent*>(event)->textInserted()
                                 : QString();
    heard.push_back({event->object(), event->type(), text, inserted});
}

class PasswordBoxTest : public MainWindowTest {
protected:
    void SetUp() override {
        // Switched on as a bridge does when an assistive technology listens, and heard
        // from before the windows are built, as a bridge hears them.
        platformAccessibility()->setActive(true);
        QAccessible::installUpdateHandler(&Record);
        heard.clear();
        MainWindowTest::SetUp();
    }
    void TearDown() override {
        QAccessible::installUpdateHandler(nullptr);
        platformAccessibility()->setActive(false);
        heard.clear();
    }
    static QPlatformAccessibility* platformAccessibility() {
        return QGuiApplicationPrivate::platformIntegration()->accessibility();
    }

    // Every answer that a screen reader can have of the box.
    static std::vector<QString> Answers(QLineEdit* box) {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(box);
        std::vector<QString> answers;
        for (auto t : {QAccessible::Name, QAccessible::Value, QAccessible::Description,
                       QAccessible::Help, QAccessible::Accelerator})
            answers.push_back(iface->text(t));
        QAccessibleTextInterface* text = iface->textInterface();
        if (!text) return answers;
        const int count = text->characterCount();
        answers.push_back(text->text(0, -1));
        answers.push_back(text->text(0, count));
        for (int offset = 0; offset <= count; ++offset) {
            answers.push_back(text->text(offset, offset + 1));
            for (auto boundary : {QAccessible::CharBoundary, QAccessible::WordBoundary,
                                  QAccessible::SentenceBoundary, QAccessible::LineBoundary,
                                  QAccessible::ParagraphBoundary, QAccessible::NoBoundary}) {
                int start = 0, end = 0;
                answers.push_back(text->textAtOffset(offset, boundary, &start, &end));
                answers.push_back(text->textBeforeOffset(offset, boundary, &start, &end));
                answers.push_back(text->textAfterOffset(offset, boundary, &start, &end));
            }
        }
        return answers;
    }

    // The texts that the box's undo records still give back, one for each step: a box in
    // normal echo mode undoes every record, where a password box refuses most of them.
    static QString UndoRecords(QLineEdit* box) {
        const auto mode = box->echoMode();
        box->setEchoMode(QLineEdit::Normal);
        QString recovered;
        for (int i = 0; i < 1000 && box->isUndoAvailable(); ++i) {
            box->undo();
            recovered += box->text();
        }
        box->setEchoMode(mode);
        return recovered;
    }

    // The events of one object that carry a text.
    static std::size_t TextEventsOf(QObject* box) {
        std::size_t n = 0;
        for (const Heard& h : heard)
            if (h.object == box && (h.type == QAccessible::TextInserted ||
                                    h.type == QAccessible::TextRemoved ||
                                    h.type == QAccessible::TextUpdated))
                ++n;
        return n;
    }

    static QString InsertedInto(QObject* box) {
        QString inserted;
        for (const Heard& h : heard)
            if (h.object == box && h.type == QAccessible::TextInserted) inserted += h.inserted;
        return inserted;
    }

    // No event carries the marker; none of a password box carries one of its characters.
    static void ExpectNothingHeard() {
        for (const Heard& h : heard) {
            auto* box = qobject_cast<QLineEdit*>(h.object);
            const bool masked = box && box->echoMode() != QLineEdit::Normal;
            EXPECT_FALSE(masked ? Leaks(h.text) : h.text.contains(kMarker))
                << "event " << h.type << " of "
                << (h.object ? h.object->objectName().toStdString() : "") << ": "
                << h.text.toStdString();
        }
    }
};

// Typed key by key and emptied with select-all and Delete, as a user does it.
TEST_F(PasswordBoxTest, TypedPasswordsAreHeardAndReadOnlyAsMasks) {
    LoginWindow login(window.get(), QStringLiteral("888"));
    SetPasswordWindow settings(window.get());
    login.show();
    settings.show();
    window->文件夹密码框->setEnabled(true);
    const struct {
        const char* name;
        EditBox* box;
    } boxes[] = {
        {"密码编辑框", window->密码编辑框},       {"密码编辑框1", window->密码编辑框1},
        {"文件夹密码框", window->文件夹密码框},   {"LoginWindow 编辑框1", login.编辑框1},
        {"SetPasswordWindow 编辑框1", settings.编辑框1},
        {"SetPasswordWindow 编辑框2", settings.编辑框2},
    };
    for (const auto& b : boxes) {
        SCOPED_TRACE(b.name);
        heard.clear();
        QTest::keyClicks(b.box, kMarker);
        ASSERT_EQ(b.box->text(), kMarker);  // the box holds what was typed
        // Heard at all: each key told a screen reader of one more character.
        EXPECT_GE(TextEventsOf(b.box), std::size_t(kMarker.size()));
        EXPECT_EQ(InsertedInto(b.box), QString(kMarker.size(), u'*'));

        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(b.box);
        EXPECT_EQ(iface->role(), QAccessible::EditableText);
        EXPECT_TRUE(iface->state().passwordEdit);
        ASSERT_NE(iface->textInterface(), nullptr);
        EXPECT_EQ(iface->textInterface()->characterCount(), kMarker.size());
        for (const QString& answer : Answers(b.box)) EXPECT_FALSE(Leaks(answer)) << answer.toStdString();

        QTest::keyClick(b.box, Qt::Key_Left);
        QTest::keyClick(b.box, Qt::Key_Backspace);
        QTest::keyClick(b.box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(b.box, Qt::Key_Delete);
        ASSERT_TRUE(b.box->text().isEmpty());
        QTest::keyClick(b.box, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_TRUE(b.box->text().isEmpty());
        ExpectNothingHeard();
        EXPECT_EQ(UndoRecords(b.box), QString());
    }
}

// Where the program empties a box itself: the file page's when the USB key is dropped,
// the folder page's after a successful unlock; and a change that Qt makes itself, as its
// context menu's Delete does.
TEST_F(PasswordBoxTest, BoxesThatTheProgramEmptiesKeepNoRecords) {
    EditBox* box = window->密码编辑框;
    QTest::keyClicks(box, kMarker);
    box->setSelection(1, 4);
    box->del();
    ASSERT_EQ(box->text(), QStringLiteral("Mcret"));
    EXPECT_EQ(box->selectionLength(), 0);
    EXPECT_EQ(box->cursorPosition(), 1);
    EXPECT_EQ(UndoRecords(box), QString());
    box->SetContent(QString());

    for (EditBox* box : {window->密码编辑框, window->密码编辑框1}) {
        QTest::keyClicks(box, kMarker);
        ASSERT_EQ(box->text(), kMarker);
    }
    // As the USB key's command empties them when the key is given up.
    window->密码编辑框->SetContent(QString());
    window->密码编辑框1->SetContent(QString());
    for (EditBox* box : {window->密码编辑框, window->密码编辑框1}) {
        SCOPED_TRACE(box->objectName().toStdString());
        EXPECT_TRUE(box->text().isEmpty());
        EXPECT_EQ(UndoRecords(box), QString());
    }

    ASSERT_TRUE(StoreProgramPassword(NativePath(dir.path()), EncodeGbk(kMarker)));
    QTest::mouseClick(window->主选项2, Qt::LeftButton);
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("photos")));
    desktop.folderAnswers.push_back(QDir::toNativeSeparators(dir.filePath(QStringLiteral("photos"))));
    QTest::mouseClick(window->选择文件夹, Qt::LeftButton);
    QTest::mouseClick(window->加密文件夹, Qt::LeftButton);
    ASSERT_TRUE(window->文件夹密码框->isEnabled());
    QTest::keyClicks(window->文件夹密码框, kMarker);
    QTest::mouseClick(window->恢复文件夹, Qt::LeftButton);
    ASSERT_TRUE(QDir(dir.path()).exists(QStringLiteral("photos"))) << "unlocked";
    EXPECT_TRUE(window->文件夹密码框->text().isEmpty());
    EXPECT_EQ(UndoRecords(window->文件夹密码框), QString());
    ExpectNothingHeard();
}

}  // namespace
}  // namespace lanxiu
