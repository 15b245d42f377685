#pragma once
// The texts that only lanxiu-file prints: the window's password box and file dialogs
// cannot give these cases. UTF-8, like the file page's texts (filecrypt/status_texts.h).
#include <string_view>

namespace lanxiu::cli {

inline constexpr std::string_view kPasswordUnreadable = "无法读取密码";

// Only the bytes before a zero byte would count: "\0secret" would be an empty password.
inline constexpr std::string_view kEncryptPasswordHoldsZero = "加密：密码不能含有空字符！";
inline constexpr std::string_view kDecryptPasswordHoldsZero = "解密：密码不能含有空字符！";

// Longer than the window's password box could ever hold.
inline constexpr std::string_view kEncryptPasswordTooLong =
    "加密：密码太长，不能超过 32767 个字符！";
inline constexpr std::string_view kDecryptPasswordTooLong =
    "解密：密码太长，不能超过 32767 个字符！";

}  // namespace lanxiu::cli
