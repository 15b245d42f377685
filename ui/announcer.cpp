#include "ui/announcer.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QPointer>
#include <QTimer>
#include <QWidget>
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

}  // namespace

void Announce(QWidget* control, const QString& text) {
    if (quiet > 0 || control == nullptr || text.trimmed().isEmpty()) return;
    // Nobody listens: nothing is gathered, so nothing is told later either.
    if (!QAccessible::isActive()) return;
    std::vector<Pending>& gathered = Gathered();
    if (!gathered.empty() && gathered.back().control == control && gathered.back().text == text)
        return;
    if (gathered.empty()) QTimer::singleShot(0, &FlushAnnouncements);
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
