#pragma once
// The USB key option of the file page: a ticked u盘密码框 fills both password boxes with
// the password of the plugged-in stick and locks them; unticking unlocks and clears
// them. And the hints that every change of 密码编辑框 writes into 状态栏.
namespace lanxiu {

struct Program;

// A click on u盘密码框; the click has already changed its ticked state.
void ToggleUsbKey(Program& program);
// Every change of 密码编辑框's content, typed or written by a command.
void PasswordBoxChanged(Program& program);

}  // namespace lanxiu
