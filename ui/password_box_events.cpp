#include "ui/password_box_events.h"

#include <QAccessible>
#include <QLineEdit>
#include <QStringView>

namespace lanxiu {
namespace {

// As Qt tells a password box's value.
constexpr QChar kPlaceholder = u'*';

QAccessible::UpdateHandler next = nullptr;

void Filter(QAccessibleEvent* event);

void Pass(QAccessibleEvent* event) {
    if (next) return next(event);
    // QAccessible::updateAccessibility reaches the platform's bridge only while no handler
    // is installed: step aside for the one event. A table's model change has been applied
    // to the table already, before any handler runs, and no bridge reads the event: it is
    // not sent twice.
    if (event->type() == QAccessible::TableModelChanged) return;
    QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(&Filter);
}

bool IsPasswordBox(QObject* object) {
    const auto* box = qobject_cast<QLineEdit*>(object);
    return box && box->echoMode() != QLineEdit::Normal;
}

QString Placeholders(qsizetype count) { return QString(count, kPlaceholder); }

// A whole text set again is told as the old text replaced by the new one: the masked
// event tells only the part that changed, by its place and length.
void PassUpdate(const QAccessibleTextUpdateEvent& update) {
    const QString removedText = update.textRemoved();
    const QString insertedText = update.textInserted();
    const QStringView removed = removedText, inserted = insertedText;
    qsizetype head = 0;
    while (head < removed.size() && head < inserted.size() && removed[head] == inserted[head])
        ++head;
    qsizetype tail = 0;
    while (tail < removed.size() - head && tail < inserted.size() - head &&
           removed[removed.size() - 1 - tail] == inserted[inserted.size() - 1 - tail])
        ++tail;
    const qsizetype gone = removed.size() - head - tail;
    const qsizetype added = inserted.size() - head - tail;
    const int at = update.changePosition() + int(head);
    QObject* box = update.object();
    if (gone == 0 && added == 0) return;  // the same text: nothing changed
    if (gone == 0) {
        QAccessibleTextInsertEvent masked(box, at, Placeholders(added));
        masked.setCursorPosition(update.cursorPosition());
        return Pass(&masked);
    }
    if (added == 0) {
        QAccessibleTextRemoveEvent masked(box, at, Placeholders(gone));
        masked.setCursorPosition(update.cursorPosition());
        return Pass(&masked);
    }
    QAccessibleTextUpdateEvent masked(box, at, Placeholders(gone), Placeholders(added));
    masked.setCursorPosition(update.cursorPosition());
    Pass(&masked);
}

void Filter(QAccessibleEvent* event) {
    if (!IsPasswordBox(event->object())) return Pass(event);
    QObject* box = event->object();
    switch (event->type()) {
    case QAccessible::TextInserted: {
        const auto* e = static_cast<QAccessibleTextInsertEvent*>(event);
        QAccessibleTextInsertEvent masked(box, e->changePosition(),
                                          Placeholders(e->textInserted().size()));
        masked.setCursorPosition(e->cursorPosition());
        return Pass(&masked);
    }
    case QAccessible::TextRemoved: {
        const auto* e = static_cast<QAccessibleTextRemoveEvent*>(event);
        QAccessibleTextRemoveEvent masked(box, e->changePosition(),
                                          Placeholders(e->textRemoved().size()));
        masked.setCursorPosition(e->cursorPosition());
        return Pass(&masked);
    }
    case QAccessible::TextUpdated:
        return PassUpdate(*static_cast<QAccessibleTextUpdateEvent*>(event));
    case QAccessible::ValueChanged: {
        QAccessibleValueChangeEvent masked(
            box, Placeholders(static_cast<QLineEdit*>(box)->text().size()));
        return Pass(&masked);
    }
    default:
        return Pass(event);
    }
}

}  // namespace

void MaskPasswordBoxEvents() {
    const QAccessible::UpdateHandler before = QAccessible::installUpdateHandler(&Filter);
    if (before != &Filter) next = before;
}

}  // namespace lanxiu
