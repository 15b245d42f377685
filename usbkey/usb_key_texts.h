#pragma once
// The texts that the USB key option shows, UTF-8.
#include <string_view>

namespace lanxiu::usb_key_text {

inline constexpr std::string_view kNothingRead = "未读取到任何信息，检查U盘是否插好";
inline constexpr std::string_view kKeyChosen = "选择了U盘作为密码钥匙";
// Written after kKeyChosen when more than one usable stick is plugged in.
inline constexpr std::string_view kSeveralSticks = "检测到多个U盘，使用了最后一个。";
inline constexpr std::string_view kKeyCancelled = "取消了U盘作为密码钥匙";
inline constexpr std::string_view kMailHint =
    "加密邮件：双方需要约定密码，并使用相同密码加解密邮件。";
inline constexpr std::string_view kSelfTestFailed = "U盘密码：加密组件自检失败，无法继续。";
// The message box when the device list cannot be made.
inline constexpr std::string_view kOpenFailed = "打开设备失败!";

}  // namespace lanxiu::usb_key_text
