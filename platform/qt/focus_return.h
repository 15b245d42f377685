#pragma once
// The focus given back when a dialog closes: the window that opened it active again, and
// the control that had the focus (the button that opened the dialog) focused again.
// Window managers do not always hand the activation back to the owner of a modal dialog
// that closes, least of all while an accessibility bridge is listening: a window that is
// not active receives no key, so Tab says nothing and Esc cannot stop the work that the
// dialog's answer starts. Under X11 the window manager may hold the window for active
// while the toolkit still holds the closed dialog for it: both are set here.
#include <QPointer>
#include <QWidget>

namespace lanxiu {

class FocusReturn {
public:
    // owner: a widget of the window that opens the dialog.
    explicit FocusReturn(QWidget* owner);
    ~FocusReturn();
    FocusReturn(const FocusReturn&) = delete;
    FocusReturn& operator=(const FocusReturn&) = delete;

private:
    QPointer<QWidget> window_;
    QPointer<QWidget> focus_;
};

}  // namespace lanxiu
