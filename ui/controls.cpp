#include "ui/controls.h"

#include <algorithm>

#include <QAccessible>
#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QEvent>
#include <QFile>
#include <QIcon>
#include <QKeyEvent>
#include <QPainter>
#include <QTimer>

#include "platform/desktop.h"
#include "ui/password_box_events.h"

// The pictures live in a resource file linked from a static library, which Qt
// registers only when asked.
static void InitPictures() {
    static const bool done = [] {
        Q_INIT_RESOURCE(resources);
        return true;
    }();
    (void)done;
}

namespace lanxiu {
namespace {

void InstallFontSubstitutes() {
    static const bool installed = [] {
        QFont::insertSubstitutions(
            QStringLiteral("宋体"),
            {QStringLiteral("SimSun"), QStringLiteral("AR PL UMing CN"),
             QStringLiteral("AR PL UMing TW"), QStringLiteral("WenQuanYi Micro Hei")});
        QFont::insertSubstitutions(
            QStringLiteral("楷体_GB2312"),
            {QStringLiteral("KaiTi"), QStringLiteral("AR PL UKai CN"),
             QStringLiteral("AR PL UKai TW"), QStringLiteral("AR PL UMing CN")});
        return true;
    }();
    (void)installed;
}

QFont PixelFont(const QString& family, int pixelSize, bool bold) {
    InstallFontSubstitutes();
    QFont font(family);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

// Enter or Return with no modifier but the keypad's.
bool IsEnter(const QKeyEvent* event) {
    return (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
           (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

// The dark ring's colour: 3.9:1 against the grey frame of an edit box and 5:1 against a
// flat button's border, which it covers, and 13:1 against a white ground.
const QColor kFocusDark(0x10, 0x2a, 0x66);
// The shown page's bar under its icon: the frame's blue, 4.6:1 against the white ground.
const QColor kPageMark(0x40, 0x74, 0xd5);

// Draws the ring over a control that Qt has drawn, while it has the focus.
class FocusRingPainter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint || inside_) return false;
        auto* control = static_cast<QWidget*>(watched);
        inside_ = true;  // the control's own drawing first, past this filter
        QCoreApplication::sendEvent(control, event);
        inside_ = false;
        if (control->hasFocus()) {
            QPainter painter(control);
            PaintFocusRing(painter, control->rect(), FocusRing::Dark);
        }
        return true;
    }

private:
    bool inside_ = false;
};

// A frame width pixels wide inside rect.
void FillFrame(QPainter& painter, const QRect& rect, int width, const QColor& colour) {
    painter.fillRect(rect.left(), rect.top(), rect.width(), width, colour);
    painter.fillRect(rect.left(), rect.bottom() - width + 1, rect.width(), width, colour);
    painter.fillRect(rect.left(), rect.top() + width, width, rect.height() - 2 * width, colour);
    painter.fillRect(rect.right() - width + 1, rect.top() + width, width,
                     rect.height() - 2 * width, colour);
}

}  // namespace

void PaintFocusRing(QPainter& painter, const QRect& rect, FocusRing ring) {
    if (ring == FocusRing::Dark) {
        FillFrame(painter, rect, 2, kFocusDark);
        return;
    }
    FillFrame(painter, rect, 2, Qt::white);
    FillFrame(painter, rect.adjusted(2, 2, -2, -2), 2, Qt::black);
}

void ShowFocusRing(QWidget* control) { control->installEventFilter(new FocusRingPainter(control)); }

void Place(QWidget* control, const char* name, Rect rect, const QString& accessibleName) {
    control->setObjectName(QString::fromUtf8(name));
    control->setGeometry(rect.x, rect.y, rect.w, rect.h);
    if (!accessibleName.isEmpty()) control->setAccessibleName(accessibleName);
}

QFont SongFont(int pixelSize, bool bold) {
    return PixelFont(QStringLiteral("宋体"), pixelSize, bold);
}

QFont KaiFont(int pixelSize) { return PixelFont(QStringLiteral("楷体_GB2312"), pixelSize, false); }

QFont DefaultGuiFont() {
    // The default GUI font of a Chinese Windows desktop; the layouts' label sizes
    // and line counts are made for its metrics.
    return SongFont(12);
}

Label::Label(QWidget* parent) : QLabel(parent) { setAlignment(Qt::AlignLeft | Qt::AlignVCenter); }

void Label::SetBackgroundPicture(const QPixmap& picture) {
    background_ = picture;
    update();
}

void Label::KeepLinesWithin() {
    // The layout's own font where it gave one; otherwise none, so that the label goes on
    // taking the window's font and only its size is ever changed here.
    chosenFont_ = testAttribute(Qt::WA_SetFont) ? font() : QFont();
    keepLinesWithin_ = true;
    FitLines();
}

void Label::FitLines() {
    if (!keepLinesWithin_ || fitting_) return;
    fitting_ = true;
    // Below 8 pixels (6 points) a line is cut rather than made unreadable.
    QFont trial = chosenFont_;
    setFont(trial);
    const bool pixels = font().pixelSize() > 0;
    const int smallest = pixels ? 8 : 6;
    int size = pixels ? font().pixelSize() : font().pointSize();
    while (heightForWidth(width()) > height() && size > smallest) {
        --size;
        if (pixels) trial.setPixelSize(size); else trial.setPointSize(size);
        setFont(trial);
    }
    fitting_ = false;
}

void Label::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    // Before the first showing (the window's font is final then) and on another screen,
    // whose scale may round the face's lines otherwise.
    if (event->type() == QEvent::ScreenChangeInternal) FitLines();
}

bool Label::event(QEvent* event) {
    const bool handled = QLabel::event(event);
    if (event->type() == QEvent::Polish) FitLines();
    return handled;
}

void Label::paintEvent(QPaintEvent* event) {
    if (!background_.isNull()) {
        QPainter painter(this);
        painter.drawPixmap(0, 0, background_);
    }
    QLabel::paintEvent(event);
}

EditBox::EditBox(QWidget* parent, Border border) : QLineEdit(parent) {
    if (border == Border::Single)
        setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid #7a8ba8; }"));
    // The style's focus frame differs too little from its plain frame, and the single
    // border has none.
    ShowFocusRing(this);
    connect(this, &QLineEdit::textChanged, this, &EditBox::contentChanged);
    // Changes that Qt makes itself (a drop, the context menu, a word deleted) leave records.
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (Masked() && !replacing_) ForgetHistory();
    });
}

void EditBox::SetCaption(QLabel* caption) {
    caption->setBuddy(this);
    setAccessibleName(caption->text().trimmed());
}

void EditBox::SetContent(const QString& text) {
    if (this->text() == text) {
        emit contentChanged();
        return;
    }
    Replace(text);  // textChanged, and with it contentChanged, fires inside
}

void EditBox::Replace(const QString& text) {
    QString before = this->text();  // shares the box's own buffer
    replacing_ = true;
    setText(text);
    replacing_ = false;
    // Now the only holder of the old buffer, unless a listener kept a copy.
    if (Masked() && before.isDetached()) std::fill(before.begin(), before.end(), QChar(0));
}

void EditBox::Splice(qsizetype from, qsizetype to, QStringView inserted) {
    const QString before = text();
    if (from == to && inserted.isEmpty()) return;
    QString after;
    // Reserved whole, so that no outgrown buffer with the password in it is freed.
    after.reserve(before.size() - (to - from) + inserted.size());
    after.append(QStringView(before).left(from)).append(inserted).append(QStringView(before).mid(to));
    Replace(after);
    setCursorPosition(int(from + inserted.size()));
}

void EditBox::ForgetHistory() {
    const int cursor = cursorPosition();
    const int start = selectionStart();
    const int length = selectionLength();
    replacing_ = true;
    setText(text());  // the same text: neither textChanged nor contentChanged
    replacing_ = false;
    if (length > 0 && cursor == start)
        setSelection(start + length, -length);
    else if (length > 0)
        setSelection(start, length);
    else
        setCursorPosition(cursor);
}

void EditBox::keyPressEvent(QKeyEvent* event) {
    if (!Masked() || isReadOnly()) return QLineEdit::keyPressEvent(event);
    const QString content = text();
    const bool selected = hasSelectedText();
    const qsizetype start = selected ? selectionStart() : cursorPosition();
    const qsizetype end = selected ? selectionEnd() : cursorPosition();
    // One character before or after the cursor, a surrogate pair as one.
    const auto before = [&] {
        return start >= 2 && content.at(start - 1).isLowSurrogate() &&
                       content.at(start - 2).isHighSurrogate()
                   ? start - 2
                   : start - 1;
    };
    const auto after = [&] {
        return end + 1 < content.size() && content.at(end).isHighSurrogate() &&
                       content.at(end + 1).isLowSurrogate()
                   ? end + 2
                   : end + 1;
    };
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const QString typed = event->text();
    if (event == QKeySequence::Undo || event == QKeySequence::Redo) {
        // Nothing is recorded, so nothing comes back.
    } else if (event == QKeySequence::Paste) {
        Splice(start, end, QGuiApplication::clipboard()->text());
    } else if (event == QKeySequence::Cut) {
        Splice(start, end, {});  // a password is never copied
    } else if (event == QKeySequence::Delete) {
        if (selected)
            Splice(start, end, {});
        else if (end < content.size())
            Splice(end, after(), {});
    } else if (event->key() == Qt::Key_Backspace && (modifiers & ~Qt::ShiftModifier) == 0) {
        if (selected)
            Splice(start, end, {});
        else if (start > 0)
            Splice(before(), start, {});
    } else if (!typed.isEmpty() && modifiers != Qt::ControlModifier &&
               modifiers != (Qt::ControlModifier | Qt::ShiftModifier) &&
               (typed.at(0).isPrint() || typed.at(0).category() == QChar::Other_Format ||
                typed.at(0).category() == QChar::Other_PrivateUse ||
                typed.at(0).isHighSurrogate())) {
        // What Qt's line edit takes as typed text; Ctrl alone never types (AltGr does).
        Splice(start, end, typed);
    } else {
        return QLineEdit::keyPressEvent(event);
    }
    event->accept();
}

void EditBox::SetMaskCharacter(char16_t mask) {
    mask_ = mask;
    MaskPasswordBoxEvents();
    const int shown = mask == 7 ? 0x25CF : mask;
    setEchoMode(QLineEdit::Password);
    setStyleSheet(styleSheet() +
                  QStringLiteral(" QLineEdit { lineedit-password-character: %1; }").arg(shown));
    // The box takes its mask from the style only on a style change, and the sheet's rule
    // is seen only once the box is polished: polish it, then tell it.
    ensurePolished();
    QEvent changed(QEvent::StyleChange);
    QCoreApplication::sendEvent(this, &changed);
}

FlatButton::FlatButton(QWidget* parent, const QString& caption) : QPushButton(caption, parent) {
    setFlat(false);
    setCursor(Qt::ArrowCursor);
    setStyleSheet(QStringLiteral(
        "QPushButton { background: #eef3fc; border: 1px solid #7fa2e0; border-radius: 3px;"
        " color: #1d3f80; }"
        "QPushButton:hover { background: #dce8fb; border-color: #4074d5; }"
        "QPushButton:pressed { background: #c4d7f7; }"
        "QPushButton:focus { border-color: #4074d5; }"
        "QPushButton:disabled { background: #f2f2f2; border-color: #c8c8c8; color: #9a9a9a; }"));
    // The sheet's focus border alone differs too little from the border it replaces.
    ShowFocusRing(this);
}

void FlatButton::keyPressEvent(QKeyEvent* event) {
    // QPushButton takes Enter only in a dialog, where its buttons are default buttons.
    if (IsEnter(event)) {
        click();
        return;
    }
    QPushButton::keyPressEvent(event);
}

PictureButton::PictureButton(QWidget* parent, const QPixmap& picture)
    : QAbstractButton(parent), picture_(picture) {
    setFocusPolicy(Qt::TabFocus);
}

void PictureButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(rect(), picture_);
    if (hasFocus()) PaintFocusRing(painter, rect(), FocusRing::WhiteAndBlack);
    // Drawn over the ring, so that the shown page is told also while its icon has the focus.
    if (page_ != nullptr && isChecked())
        painter.fillRect(QRect(2, height() - 4, width() - 4, 3), kPageMark);
}

void PictureButton::ShowsPage(QWidget* page) {
    page_ = page;
    setCheckable(true);
    page->installEventFilter(this);
    FollowPage();
}

void PictureButton::FollowPage() { setChecked(!page_->isHidden()); }

bool PictureButton::eventFilter(QObject* watched, QEvent* event) {
    if (watched == page_ &&
        (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent))
        FollowPage();
    return QAbstractButton::eventFilter(watched, event);
}

void PictureButton::nextCheckState() {
    // The page's command decides; the state follows the page.
    if (page_ == nullptr) QAbstractButton::nextCheckState();
}

void PictureButton::checkStateSet() {
    // Set from outside (a screen reader's toggle): ask for the page as a click does, or
    // keep the shown page's icon checked. Queued, out of setChecked.
    if (page_ == nullptr || isChecked() == !page_->isHidden()) return;
    QTimer::singleShot(0, this, [this] {
        if (isChecked() && page_->isHidden()) click();
        FollowPage();
    });
}

void PictureButton::keyPressEvent(QKeyEvent* event) {
    if (IsEnter(event)) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

PictureBox::PictureBox(QWidget* parent, const QPixmap& picture, Fit fit, const QColor& background)
    : QLabel(parent) {
    setPixmap(picture);
    setScaledContents(fit == Fit::Scaled);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    if (background.isValid()) {
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, background);
        setPalette(p);
    }
}

Container::Container(QWidget* parent, bool framed) : QGroupBox(parent) {
    setFlat(!framed);
    setStyleSheet(
        framed ? QStringLiteral("QGroupBox { background: white; border: 1px solid "
                                "#c9d6ee; border-radius: 2px; margin: 0; }")
               : QStringLiteral("QGroupBox { background: white; border: none; margin: 0; }"));
}

Separator::Separator(QWidget* parent) : QFrame(parent) {
    setFrameShape(QFrame::NoFrame);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(0xa0, 0xa0, 0xa0));
    setPalette(p);
}

bool FileDialog::Show(Desktop& desktop, QWidget* owner) {
    if (kind_ == Kind::Open) {
        const std::optional<QStringList> chosen = desktop.OpenFilesDialog(owner, title_, fileName_);
        if (!chosen || chosen->isEmpty()) return false;
        fileNames_ = *chosen;
    } else {
        const std::optional<QString> chosen = desktop.SaveFileDialog(owner, title_, fileName_);
        if (!chosen) return false;
        fileNames_ = QStringList{*chosen};
    }
    fileName_ = fileNames_.constFirst();
    return true;
}

QPixmap Picture(const QString& resource, QSize size) {
    InitPictures();
    // A build whose Qt draws no SVG (Windows) carries each picture as a PNG rendered from
    // the SVG at build time, at twice the size it is shown at.
    QString rendered = resource;
    if (rendered.endsWith(QLatin1String(".svg"))) rendered.replace(rendered.size() - 3, 3, "png");
    return QIcon(QFile::exists(rendered) ? rendered : resource).pixmap(size);
}

}  // namespace lanxiu
