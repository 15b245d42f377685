#include "ui/password_windows.h"

#include <QShowEvent>

#include "ui/layout.h"

namespace lanxiu {
namespace {

const QColor kMessageBlue(0, 0, 255);

// Until the window system tells the real frame, the frame of a fixed dialog on Windows:
// a few pixels at each side and a title bar of about 20 pixels.
constexpr QSize kTypicalFrame(10, 25);

// The message line: one line across the window, centred and blue.
LabelLook MessageLook() { return {kMessageBlue, Qt::white, Qt::AlignHCenter, false}; }

EditBox* MakePasswordBox(QWidget* parent, const char* name, Rect r, Label* caption) {
    EditBox* box = MakeEdit(parent, name, r, EditBox::Border::Sunken, {});
    box->SetCaption(caption);
    box->SetMaskCharacter(7);
    return box;
}

}  // namespace

FramedDialog::FramedDialog(QWidget* parent, const char* name, const QString& title, QSize outer)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint),
      outer_(outer) {
    setObjectName(QString::fromUtf8(name));
    setWindowTitle(title);
    setModal(true);
    setFixedSize(outer - kTypicalFrame);
    SetColours(this, QColor(), Qt::white);
}

void FramedDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The layout gives the size outside the frame: once the window system has framed
    // the window, the inside is what is left of it.
    const QSize frame = frameGeometry().size() - geometry().size();
    if (!frame.isEmpty() && frame != kTypicalFrame) setFixedSize(outer_ - frame);
}

LoginWindow::LoginWindow(QWidget* parent, const QString& initialPassword)
    : FramedDialog(parent, "LoginWindow", QStringLiteral("输入密码"), {258, 147}) {
    标签1 = MakeLabel(this, "标签1", {8, 16, 56, 24}, QStringLiteral("输入密码："));
    编辑框1 = MakePasswordBox(this, "编辑框1", {72, 16, 128, 24}, 标签1);
    超级按钮2 = MakeButton(this, "超级按钮2", {206, 16, 42, 24}, QStringLiteral("确定"));
    标签3 = MakeLabel(this, "标签3", {0, 56, 248, 16},
                      QStringLiteral("初始密码为：") + initialPassword, MessageLook());
    图形按钮3 = MakePictureButton(this, "图形按钮3", {60, 72, 131, 50}, ":/assets/logo.svg",
                                  {131, 50}, QStringLiteral("岚岫加密"), true);
    图形按钮3->setFocusPolicy(Qt::NoFocus);
    // Enter confirms, Esc closes like the close box, focus starts in the entry box.
    超级按钮2->setDefault(true);
    编辑框1->setFocus();
}

SetPasswordWindow::SetPasswordWindow(QWidget* parent)
    : FramedDialog(parent, "SetPasswordWindow", QStringLiteral("设置"), {269, 167}) {
    标签1 = MakeLabel(this, "标签1", {8, 8, 72, 24}, QStringLiteral("输入密码："));
    编辑框1 = MakePasswordBox(this, "编辑框1", {80, 8, 168, 24}, 标签1);
    标签2 = MakeLabel(this, "标签2", {8, 48, 72, 24}, QStringLiteral("确认密码："));
    编辑框2 = MakePasswordBox(this, "编辑框2", {80, 48, 168, 24}, 标签2);
    标签3 = MakeLabel(this, "标签3", {0, 74, 248, 16}, QString(), MessageLook());
    超级按钮2 = MakeButton(this, "超级按钮2", {48, 96, 88, 32}, QStringLiteral("确定"));
    超级按钮1 = MakeButton(this, "超级按钮1", {136, 96, 88, 32}, QStringLiteral("取消"));
    超级按钮2->setDefault(true);
    setTabOrder(编辑框1, 编辑框2);
    setTabOrder(编辑框2, 超级按钮2);
    setTabOrder(超级按钮2, 超级按钮1);
    编辑框1->setFocus();
}

}  // namespace lanxiu
