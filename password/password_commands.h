#pragma once
// Commands of the program password: 设置密码 on the folder page opens LoginWindow, which
// proves the current password and opens SetPasswordWindow over itself.
class QLineEdit;

namespace lanxiu {

struct Program;

// Whether the text of box is the program password, checked with the busy pointer: the
// login window's check and the folder page's unlock.
bool TypedProgramPasswordMatches(Program& program, const QLineEdit* box);

void OpenPasswordSettings(Program& program);
void ConfirmLogin(Program& program);
void SaveNewPassword(Program& program);
void CancelNewPassword(Program& program);

}  // namespace lanxiu
