#include <QEvent>

#include "ui/web_view.h"

namespace lanxiu {
namespace {

class ClickFocusOnly : public QObject {
public:
    using QObject::QObject;

    static void Apply(QWidget* widget, QObject* filter) {
        if (widget->focusPolicy() & Qt::TabFocus) widget->setFocusPolicy(Qt::ClickFocus);
        widget->installEventFilter(filter);
        for (QWidget* child : widget->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            Apply(child, filter);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A child is polished before it is first shown, once it has set its own policy.
        if (event->type() == QEvent::ChildPolished || event->type() == QEvent::Polish) {
            if (auto* widget = qobject_cast<QWidget*>(watched))
                Apply(widget, this);
        }
        return false;
    }
};

}  // namespace

void KeepOutOfTabChain(QWidget* view) { ClickFocusOnly::Apply(view, new ClickFocusOnly(view)); }

bool EngineWanted(const QString& homePage, ViewRequest request) {
    switch (request) {
    case ViewRequest::Engine: return true;
    case ViewRequest::Light: return false;
    case ViewRequest::Automatic: break;
    }
    const QString scheme = QUrl(homePage).scheme();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

}  // namespace lanxiu
