#pragma once
// Building windows from their layout tables: a control of each kind at its rectangle,
// with its caption, colours and readable name.
#include <QColor>

#include "ui/controls.h"

namespace lanxiu {

void SetColours(QWidget* w, const QColor& text, const QColor& background);

struct LabelLook {
    QColor text = Qt::black;
    QColor background = Qt::white;  // invalid: transparent
    Qt::Alignment align = Qt::AlignLeft;
    bool wrap = false;
};

Label* MakeLabel(QWidget* parent, const char* name, Rect r, const QString& caption,
                 LabelLook look = {});
// accessible: the name of a box that has no caption beside it (EditBox::SetCaption).
EditBox* MakeEdit(QWidget* parent, const char* name, Rect r, EditBox::Border border,
                  const QString& accessible, const QString& content = {});
FlatButton* MakeButton(QWidget* parent, const char* name, Rect r, const QString& caption);
PictureButton* MakePictureButton(QWidget* parent, const char* name, Rect r, const char* resource,
                                 QSize pictureSize, const QString& accessible, bool hand);

}  // namespace lanxiu
