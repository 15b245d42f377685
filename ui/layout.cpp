/*
 * Builds single controls for the window layouts: each maker creates its widget under the given
 * parent, has Place position and name it, then applies the look or content particular to its kind
 * and returns it.
 */
#include "ui/layout.h"

namespace lanxiu {

// An invalid colour leaves its role untouched, so QColor() as text with a blue background changes
// only the fill.
void SetColours(QWidget* w, const QColor& text, const QColor& background) {
    QPalette p = w->palette();
    if (text.isValid()) p.setColor(QPalette::WindowText, text);
    if (background.isValid()) {
        p.setColor(QPalette::Window, background);
        // Without this a child widget would not paint its Window colour, and the parent would show
        // through.
        w->setAutoFillBackground(true);
    }
    w->setPalette(p);
}

Label* MakeLabel(QWidget* parent, const char* name, Rect r, const QString& caption,
                 LabelLook look) {
    auto* label = new Label(parent);
    Place(label, name, r);
    label->setText(caption);
    // Callers choose only the horizontal part; AlignHCenter, for example, ends up centred both
    // ways.
    label->setAlignment(look.align | Qt::AlignVCenter);
    label->setWordWrap(look.wrap);
    SetColours(label, look.text, look.background);
    return label;
}

EditBox* MakeEdit(QWidget* parent, const char* name, Rect r, EditBox::Border border,
                  const QString& accessible, const QString& content) {
    auto* edit = new EditBox(parent, border);
    Place(edit, name, r, accessible);
    // Set before the caller has the pointer, so no handler of the caller's hears this first text.
    edit->setText(content);
    return edit;
}

FlatButton* MakeButton(QWidget* parent, const char* name, Rect r, const QString& caption) {
    auto* button = new FlatButton(parent, caption);
    Place(button, name, r);
    return button;
}

PictureButton* MakePictureButton(QWidget* parent, const char* name, Rect r, const char* resource,
                                 QSize pictureSize, const QString& accessible, bool hand) {
    // pictureSize governs the drawing and r the button's area, so the two should agree, as 46 by
    // 41 does for the page icons.
    auto* button = new PictureButton(parent, Picture(QString::fromUtf8(resource), pictureSize));
    Place(button, name, r, accessible);
    if (hand) button->setCursor(Qt::PointingHandCursor);
    return button;
}

}  // namespace lanxiu
