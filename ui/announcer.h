#pragma once
// What a screen reader hears of an outcome. A command writes its outcome into a status
// control (a label, or the folder page's status box) while the focus stays on the button
// that ran it, and screen readers present changes only of the control with the focus:
// the outcome would go unheard. Announce tells the screen reader the text a command
// wrote, at once and wherever the focus is.
//
// Texts announced during one command are told together, in the order written, once the
// command hands control back to the event loop (and, where the window has just become
// active again, a dialog closed, once it has been active for a moment): two texts told one after the other would
// have the second cut the first short (a screen reader stops speaking for the newer
// notification). A text written twice running into the same control is told once.
//
// On AT-SPI (Orca) the text is told as a notification object beside the control that
// shows it: it is not one of the window's children, so reading the window finds only
// the control itself. On UI Automation (Narrator, NVDA) Qt raises the text as a
// notification event of the control.
#include <QString>

class QWidget;

namespace lanxiu {

// Tells the screen reader that control now shows text (its text as a command wrote it).
void Announce(QWidget* control, const QString& text);

// While it lives, Announce tells nothing: for writes that only repeat what the controls
// already show, and what follows from them.
class QuietAnnouncements {
public:
    QuietAnnouncements();
    ~QuietAnnouncements();
    QuietAnnouncements(const QuietAnnouncements&) = delete;
    QuietAnnouncements& operator=(const QuietAnnouncements&) = delete;
};

// Tells at once what Announce has gathered; the event loop does it otherwise.
void FlushAnnouncements();

}  // namespace lanxiu
