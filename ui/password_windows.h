#pragma once
// The two small modal windows of the program password: LoginWindow asks for the
// current password, SetPasswordWindow takes the new one twice. Built from their layout
// tables; the commands reach the controls by these member names.
#include <QDialog>

#include "ui/controls.h"

namespace lanxiu {

// A fixed-size framed dialog whose outer size, frame included, is the layout's.
class FramedDialog : public QDialog {
    Q_OBJECT
public:
    FramedDialog(QWidget* parent, const char* name, const QString& title, QSize outer);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QSize outer_;
};

class LoginWindow : public FramedDialog {
    Q_OBJECT
public:
    // hint: the initial password that the hint line names.
    LoginWindow(QWidget* parent, const QString& initialPassword);

    Label* 标签1;
    EditBox* 编辑框1;
    FlatButton* 超级按钮2;
    Label* 标签3;
    PictureButton* 图形按钮3;
};

class SetPasswordWindow : public FramedDialog {
    Q_OBJECT
public:
    explicit SetPasswordWindow(QWidget* parent);

    Label* 标签1;
    EditBox* 编辑框1;
    Label* 标签2;
    EditBox* 编辑框2;
    Label* 标签3;
    FlatButton* 超级按钮2;
    FlatButton* 超级按钮1;
};

}  // namespace lanxiu
