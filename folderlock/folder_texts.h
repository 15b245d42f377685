#pragma once
// The texts of the folder page, exactly as the user sees them (leading blanks included:
// the page recognises two of the status texts by exact comparison). UTF-8.
#include <string_view>

#include "folderlock/folder_state.h"

namespace lanxiu::folder_text {

// The status box, one text a state.
inline constexpr std::string_view kNoFolder = " 请先选择文件夹！";
inline constexpr std::string_view kDrive = "不能选择驱动器……";
inline constexpr std::string_view kReadOnly = " 文件夹为只读！不能进行操作……";
inline constexpr std::string_view kUnlockable = " 该文件夹可以解密！";
inline constexpr std::string_view kLockable = " 该文件夹可以加密！";
inline constexpr std::string_view kProgramFolder = " 不能加密本程序及其设置所在的文件夹！";

// The prompt line.
inline constexpr std::string_view kEnterPassword = "请输入解密密码";
inline constexpr std::string_view kLockDone = "程序已完成加密！\r\n请到文件夹所在目录查看！";
inline constexpr std::string_view kUnlockDone = "程序已完成恢复！\r\n请到文件夹所在目录查看！";
inline constexpr std::string_view kWrongPassword = "密码钥匙错误，请重新输入";
// A rename that did not happen: claiming success would leave the user looking for a
// folder under a name that it does not have.
inline constexpr std::string_view kRenameFailed =
    "操作失败：文件夹正在使用、已存在同名文件夹或没有权限。";

constexpr std::string_view StatusText(FolderState state) {
    switch (state) {
        case FolderState::NoFolder:
            return kNoFolder;
        case FolderState::Drive:
            return kDrive;
        case FolderState::ReadOnly:
            return kReadOnly;
        case FolderState::Locked:
            return kUnlockable;
        case FolderState::ProgramFolder:
            return kProgramFolder;
        case FolderState::Lockable:
            break;
    }
    return kLockable;
}

}  // namespace lanxiu::folder_text
