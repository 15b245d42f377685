#pragma once
// Commands of the program password: 设置密码 on the folder page opens LoginWindow, which
// proves the current password and opens SetPasswordWindow over itself.
namespace lanxiu {

struct Program;

void OpenPasswordSettings(Program& program);
void ConfirmLogin(Program& program);
void SaveNewPassword(Program& program);
void CancelNewPassword(Program& program);

}  // namespace lanxiu
