#include "ui/announcer.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <utility>
#include <vector>

#include "platform/accessibility_bridge.h"

namespace lanxiu {
namespace {

// The notification that Orca presents when it comes into view, named by the texts it
// tells. It stands beside the control that shows the texts: its parent is that control's
// window, for the screen reader's sense of where it is, but no window lists it among its
// children, so a walk through the window never meets it.
class OutcomeNotification final : public QAccessibleInterface {
public:
    void Tell(QWidget* control, const QString& text) {
        control_ = control;
        text_ = text;
    }

    bool isValid() const override { return !control_.isNull(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override {
        return control_ ? control_->window()->windowHandle() : nullptr;
    }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override {
        return control_ ? QAccessible::queryAccessibleInterface(control_->window()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Name ? text_ : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (!control_) return {};
        return {control_->mapToGlobal(QPoint(0, 0)), control_->size()};
    }
    QAccessible::Role role() const override { return QAccessible::Notification; }
    QAccessible::State state() const override { return {}; }

private:
    QPointer<QWidget> control_;
    QString text_;
};

struct Pending {
    QPointer<QWidget> control;
    QString text;
};

int quiet = 0;

// A window that has just become active again (a dialog closed) has the screen reader
// busy with what it hears of that: the dialog's controls going, the window and its focus
// coming back. A notification that comes meanwhile is cut short by that, or, while the
// screen reader's queue overflows, dropped. It waits until the window has been active
// for a moment.
constexpr int kSettleAfterActivation = 600;  // milliseconds

class ActivationClock final : public QObject {
public:
    ActivationClock() { qApp->installEventFilter(this); }
    // How long until a window active since its latest activation has settled: none
    // before the first activation seen.
    int Remaining() const {
        if (!since_.isValid()) return 0;
        return int(std::max<qint64>(0, kSettleAfterActivation - since_.elapsed()));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::WindowActivate && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->isWindow())
            since_.restart();
        return false;
    }

private:
    QElapsedTimer since_;
};

ActivationClock& Activations() {
    static ActivationClock* const clock = new ActivationClock;
    return *clock;
}

std::vector<Pending>& Gathered() {
    static std::vector<Pending> gathered;
    return gathered;
}

OutcomeNotification& Notification() {
    // Registered once; Qt's accessibility cache owns it from then on.
    static OutcomeNotification* const notification = [] {
        auto* made = new OutcomeNotification;
        QAccessible::registerAccessibleInterface(made);
        return made;
    }();
    return *notification;
}

void Tell(QWidget* control, const QString& text) {
    if (SystemAccessibilityBridge() == AccessibilityBridge::UiAutomation) {
        // Qt raises a value change that carries a text as a UI Automation notification.
        QAccessibleValueChangeEvent told(control, text);
        QAccessible::updateAccessibility(&told);
        return;
    }
    OutcomeNotification& notification = Notification();
    notification.Tell(control, text);
    QAccessibleEvent shown(&notification, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
}

void FlushWhenSettled() {
    if (const int wait = Activations().Remaining(); wait > 0 && !Gathered().empty()) {
        QTimer::singleShot(wait, &FlushWhenSettled);
        return;
    }
    FlushAnnouncements();
}

}  // namespace

void Announce(QWidget* control, const QString& text) {
    if (quiet > 0 || control == nullptr || text.trimmed().isEmpty()) return;
    // Nobody listens: nothing is gathered, so nothing is told later either.
    if (!QAccessible::isActive()) return;
    std::vector<Pending>& gathered = Gathered();
    if (!gathered.empty() && gathered.back().control == control && gathered.back().text == text)
        return;
    if (gathered.empty()) QTimer::singleShot(Activations().Remaining(), &FlushWhenSettled);
    gathered.push_back({control, text});
}

QuietAnnouncements::QuietAnnouncements() { ++quiet; }
QuietAnnouncements::~QuietAnnouncements() { --quiet; }

void FlushAnnouncements() {
    std::vector<Pending> gathered = std::exchange(Gathered(), {});
    QWidget* last = nullptr;
    QStringList texts;
    for (const Pending& p : gathered) {
        if (p.control.isNull()) continue;
        // A message of two lines is read as one sentence after another.
        texts << p.text.simplified();
        last = p.control;
    }
    if (last != nullptr && QAccessible::isActive()) Tell(last, texts.join(QLatin1Char(' ')));
}

}  // namespace lanxiu
