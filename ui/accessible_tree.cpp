#include "ui/accessible_tree.h"

#include <QAccessibleWidget>
#include <QLabel>
#include <QList>
#include <QWidget>

namespace lanxiu {
namespace {

constexpr char kDecoration[] = "lanxiu.decoration";
constexpr char kHolder[] = "lanxiu.holder";
constexpr char kTidyRole[] = "lanxiu.tidyRole";
constexpr char kParagraph[] = "lanxiu.paragraph";

bool Has(const QWidget* w, const char* mark) { return w->property(mark).toBool(); }

// The children that a screen reader finds under w, in the order of the widget tree.
QList<QWidget*> Listed(const QWidget* w) {
    QList<QWidget*> listed;
    for (QObject* o : w->children()) {
        auto* child = qobject_cast<QWidget*>(o);
        if (child == nullptr || child->isWindow() || child->isHidden() || Has(child, kDecoration))
            continue;
        if (Has(child, kHolder))
            listed += Listed(child);
        else
            listed += child;
    }
    return listed;
}

class TidyAccessible final : public QAccessibleWidget {
public:
    TidyAccessible(QWidget* w, QAccessible::Role role) : QAccessibleWidget(w, role) {}

    int childCount() const override { return int(Listed(widget()).size()); }
    QAccessibleInterface* child(int index) const override {
        const QList<QWidget*> listed = Listed(widget());
        if (index < 0 || index >= listed.size()) return nullptr;
        return QAccessible::queryAccessibleInterface(listed.at(index));
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (child == nullptr || !child->object() || !child->object()->isWidgetType()) return -1;
        return int(Listed(widget()).indexOf(static_cast<QWidget*>(child->object())));
    }
    QString text(QAccessible::Text t) const override {
        // A holder is only where its children lie: nothing to say of its own.
        if (Has(widget(), kHolder)) return {};
        return QAccessibleWidget::text(t);
    }
};

class ParagraphAccessible final : public QAccessibleWidget {
public:
    explicit ParagraphAccessible(QLabel* note) : QAccessibleWidget(note, QAccessible::Paragraph) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) return static_cast<QLabel*>(widget())->text();
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface* TidyFactory(const QString&, QObject* object) {
    if (!object->isWidgetType()) return nullptr;
    auto* w = static_cast<QWidget*>(object);
    if (Has(w, kHolder)) return new TidyAccessible(w, QAccessible::Client);
    if (auto* note = qobject_cast<QLabel*>(w); note != nullptr && Has(w, kParagraph))
        return new ParagraphAccessible(note);
    const QVariant role = w->property(kTidyRole);
    if (role.isValid()) return new TidyAccessible(w, QAccessible::Role(role.toInt()));
    return nullptr;
}

void InstallFactory() {
    static const bool installed = [] {
        QAccessible::installFactory(TidyFactory);
        return true;
    }();
    (void)installed;
}

// A widget's interface made by the factory from now on, also where Qt made one already.
void Remake(QWidget* w) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
    if (iface != nullptr && dynamic_cast<TidyAccessible*>(iface) == nullptr &&
        dynamic_cast<ParagraphAccessible*>(iface) == nullptr)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(iface));
}

}  // namespace

void LeaveOutOfAccessibleTree(QWidget* decoration) { decoration->setProperty(kDecoration, true); }

void ReadAsParagraph(QLabel* note) {
    InstallFactory();
    note->setProperty(kParagraph, true);
    Remake(note);
}

void ListChildrenInPlace(QWidget* holder) {
    InstallFactory();
    holder->setProperty(kHolder, true);
    Remake(holder);
}

void TidyAccessibleChildren(QWidget* widget, QAccessible::Role role) {
    InstallFactory();
    widget->setProperty(kTidyRole, int(role));
    // A page shown or hidden changes the list, and is not told as a change of it: Qt 6.4
    // sends the change of a list in a form that AT-SPI refuses (it warns for each child).
    // Orca asks for the children again when the focus moves onto the shown page.
    Remake(widget);
}

}  // namespace lanxiu
