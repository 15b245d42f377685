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

// count characters inserted or removed at a place, told as placeholders.
void PassInserted(QObject* box, int at, qsizetype count, int cursor) {
    QAccessibleTextInsertEvent masked(box, at, Placeholders(count));
    masked.setCursorPosition(cursor);
    Pass(&masked);
}

void PassRemoved(QObject* box, int at, qsizetype count, int cursor) {
    QAccessibleTextRemoveEvent masked(box, at, Placeholders(count));
    masked.setCursorPosition(cursor);
    Pass(&masked);
}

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
    if (gone == 0) return PassInserted(box, at, added, update.cursorPosition());
    if (added == 0) return PassRemoved(box, at, gone, update.cursorPosition());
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
        return PassInserted(box, e->changePosition(), e->textInserted().size(),
                            e->cursorPosition());
    }
    case QAccessible::TextRemoved: {
        const auto* e = static_cast<QAccessibleTextRemoveEvent*>(event);
        return PassRemoved(box, e->changePosition(), e->textRemoved().size(),
                           e->cursorPosition());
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
