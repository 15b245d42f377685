#pragma once
// The control kinds that the windows are built from. Each maps one kind of the
// layout tables onto a Qt widget and keeps exactly the properties that the
// commands read and write.
#include <QAbstractButton>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QStringList>

class QPainter;

namespace lanxiu {

class Desktop;

struct Rect {
    int x, y, w, h;
};

// Puts a control in place and gives it its name. A control that shows no text of its
// own (a picture, a box, a page) is given accessibleName for screen readers; one that
// does (a label, a button) is left without, so that a screen reader reads its text as
// it is now, and hears when it changes.
void Place(QWidget* control, const char* name, Rect rect, const QString& accessibleName = {});

// The mark of the keyboard's focus: a solid ring inside the control's own rectangle, so
// that no control grows or moves for it. A control on a light ground takes one dark ring
// 2 pixels wide. A picture takes a white ring 2 pixels wide around a black one: one of
// the two stands out from the picture's colours and from the ground around it, dark or
// light.
enum class FocusRing { Dark, WhiteAndBlack };
void PaintFocusRing(QPainter& painter, const QRect& rect, FocusRing ring);
// Draws the dark ring over control, after it has drawn itself, while it has the focus:
// for the controls that Qt draws (a check box) and ours that keep Qt's drawing.
void ShowFocusRing(QWidget* control);

// Fonts named by the layouts. Where a face is missing (宋体 and 楷体_GB2312 exist only
// on Chinese Windows) the closest free face of the same style stands in.
QFont SongFont(int pixelSize, bool bold = false);
QFont KaiFont(int pixelSize);
// The default GUI font: 12 pixels, as the layouts' label widths assume.
QFont DefaultGuiFont();

// A label whose text is always centred vertically; it may draw a background picture
// under its text.
class Label : public QLabel {
    Q_OBJECT
public:
    explicit Label(QWidget* parent);
    void SetBackgroundPicture(const QPixmap& picture);
    // A word-wrapped note in a fixed rectangle: where the font that the system gives for
    // its face (another face stands in where the named one is missing, with taller lines)
    // would wrap it past the rectangle, its font is made smaller until every line shows,
    // and again when the window moves to another screen.
    void KeepLinesWithin();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void FitLines();

    QPixmap background_;
    QFont chosenFont_;
    bool keepLinesWithin_ = false;
    bool fitting_ = false;
};

// A single-line edit box. A command's write goes through SetContent, which raises
// contentChanged before it returns also when the text stays the same, exactly as
// typing does; Qt's own textChanged is silent for an unchanged text.
//
// A masked box keeps no undo history: Qt's line edit records every character typed or
// deleted, one record each, and keeps the records after the box is emptied. Typing,
// deleting, pasting and cutting are done here as a whole new text, which Qt takes without
// a record, and any other change (a drop, the context menu, a word deleted) has its
// records dropped at once. A text that the box lets go is overwritten first.
class EditBox : public QLineEdit {
    Q_OBJECT
public:
    enum class Border { Sunken, Single };
    EditBox(QWidget* parent, Border border);

    void SetContent(const QString& text);
    // A box without a caption of its own is read by the caption of the label beside it,
    // which also moves the focus to it.
    void SetCaption(QLabel* caption);
    // Masked input: every character shows as the mask. Code 7 is drawn as a bullet,
    // the look that Windows' fonts give it.
    void SetMaskCharacter(char16_t mask);
    char16_t MaskCharacter() const { return mask_; }

signals:
    void contentChanged();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool Masked() const { return echoMode() != QLineEdit::Normal; }
    // Replaces the characters [from, to) with inserted, the cursor after them.
    void Splice(qsizetype from, qsizetype to, QStringView inserted);
    // Sets the text whole, which drops Qt's undo records, and overwrites the text it replaced.
    void Replace(const QString& text);
    // Drops the undo records of a change made by Qt, keeping the cursor and the selection.
    void ForgetHistory();

    char16_t mask_ = 0;
    bool replacing_ = false;
};

// A flat button with a caption; "&" marks the mnemonic. Enter presses it as Space
// does, also outside a dialog.
class FlatButton : public QPushButton {
    Q_OBJECT
public:
    FlatButton(QWidget* parent, const QString& caption);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// A button that is nothing but one picture, drawn over its whole rectangle in every state.
// Tab reaches it and Enter or Space press it; a click leaves the focus where it was, so
// the focus ring shows only to the keyboard's user.
class PictureButton : public QAbstractButton {
    Q_OBJECT
public:
    PictureButton(QWidget* parent, const QPixmap& picture);
    QSize sizeHint() const override { return picture_.size(); }

    // Makes the button the icon of page: checked while the page is shown, whatever shows
    // it, with a bar under the picture. A click asks for the page and leaves the state
    // to the page, so the shown page's icon stays checked when it is clicked again; a
    // screen reader's toggle asks for the page as a click does.
    void ShowsPage(QWidget* page);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void nextCheckState() override;
    void checkStateSet() override;

private:
    void FollowPage();

    QPixmap picture_;
    QWidget* page_ = nullptr;
};

// A picture at its natural size from the top-left corner, or scaled to the box.
class PictureBox : public QLabel {
    Q_OBJECT
public:
    enum class Fit { Natural, Scaled };
    PictureBox(QWidget* parent, const QPixmap& picture, Fit fit, const QColor& background);
};

// A caption-less group box with a white background that holds child controls.
class Container : public QGroupBox {
    Q_OBJECT
public:
    Container(QWidget* parent, bool framed);
};

// A horizontal line one pixel high.
class Separator : public QFrame {
    Q_OBJECT
public:
    explicit Separator(QWidget* parent);
};

// A file dialog as the commands see it: a title, a file name that lasts between
// commands, and Show, which tells whether the user confirmed.
class FileDialog {
public:
    enum class Kind { Open, Save };
    FileDialog(Kind kind, QString title) : kind_(kind), title_(std::move(title)) {}

    Kind kind() const { return kind_; }
    const QString& title() const { return title_; }
    const QString& fileName() const { return fileName_; }
    void setFileName(const QString& name) { fileName_ = name; }
    // Every path confirmed in the dialog last shown: one, but several where the open
    // dialog was given several.
    const QStringList& fileNames() const { return fileNames_; }

    // Shows the dialog modally over owner; on confirmation the file name becomes
    // the (first) chosen path.
    bool Show(Desktop& desktop, QWidget* owner);

private:
    Kind kind_;
    QString title_;
    QString fileName_;
    QStringList fileNames_;
};

// A picture of ours, drawn at the given size.
QPixmap Picture(const QString& resource, QSize size);

}  // namespace lanxiu
