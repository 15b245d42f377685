#include "platform/qt/focus_return.h"

#include <QApplication>

namespace lanxiu {

FocusReturn::FocusReturn(QWidget* owner) : window_(owner ? owner->window() : nullptr) {
    if (window_.isNull()) return;
    QWidget* focus = QApplication::focusWidget();
    // The control that opened the dialog has the focus of its window, also where the
    // window was no longer active when the dialog opened.
    focus_ = focus != nullptr && focus->window() == window_ ? focus : window_->focusWidget();
}

FocusReturn::~FocusReturn() {
    if (window_.isNull() || !window_->isVisible()) return;
    if (!focus_.isNull() && focus_->window() == window_ && focus_->isVisible() &&
        focus_->isEnabled())
        focus_->setFocus(Qt::OtherFocusReason);
    window_->raise();
    window_->activateWindow();
}

}  // namespace lanxiu
