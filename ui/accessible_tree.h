#pragma once
// What a screen reader finds when it walks a window: the controls a user works with and
// the texts that tell something, not the pictures, lines and backgrounds that only
// decorate, nor the page that is hidden. A screen reader lists every object that the
// toolkit lists, and reads a panel's loose labels each time the focus enters it.
#include <QAccessible>

class QLabel;
class QWidget;

namespace lanxiu {

// A picture beside its caption, a separator line, a title that repeats the window's name:
// left out of its parent's list of children.
void LeaveOutOfAccessibleTree(QWidget* decoration);

// A background or a frame drawn around controls: its children are listed in its place,
// as if they lay on its parent.
void ListChildrenInPlace(QWidget* holder);

// A note of several lines, read as a paragraph of its own: Orca reads a panel's loose
// labels, the long notes among them, each time the focus comes into the panel, where a
// paragraph is read only when the user goes to it.
void ReadAsParagraph(QLabel* note);

// The window or container that lists its children without the above, and without those
// that are hidden, as role.
void TidyAccessibleChildren(QWidget* widget, QAccessible::Role role);

}  // namespace lanxiu
