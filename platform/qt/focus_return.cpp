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
    // A completion list that the dialog's name box opened stays open when Return accepts
    // the dialog: left over the window, it would take the next key, and a click.
    for (int i = 0; i < 8; ++i) {
        QWidget* popup = QApplication::activePopupWidget();
        if (popup == nullptr) break;
        popup->close();
    }
    if (window_.isNull() || !window_->isVisible()) return;
    window_->raise();
    window_->activateWindow();
    // Where the window manager has made the window active already, before the dialog
    // had gone, it tells nothing more: the toolkit may keep the hidden dialog for the
    // active window, or, with the window active, keep the focus in the dialog's box
    // (which a screen reader then reads as focused). Both are set here, the focus last.
    QApplication::setActiveWindow(window_);
    if (!focus_.isNull() && focus_->window() == window_ && focus_->isVisible() &&
        focus_->isEnabled())
        focus_->setFocus(Qt::OtherFocusReason);
    else if (QWidget* focus = QApplication::focusWidget(); focus && focus->window() != window_)
        window_->setFocus(Qt::OtherFocusReason);
}

}  // namespace lanxiu
