#pragma once
// The character set of a terminal, as the locale names it (nl_langinfo(CODESET)): what
// kind it is, for reading a password in it, and the program's texts in its bytes.
#include <string>
#include <string_view>

namespace lanxiu::cli {

enum class Charset { Gb18030, Gbk, Utf8, Other };

// GB18030 for GB18030 and GB2312 (EUC-CN), whose bytes are GB18030 bytes of the same
// characters; GBK for GBK and code page 936, whose bytes are too but for the single byte
// 0x80, the euro sign there (A2 E3 in GB18030); UTF-8 for UTF-8 and for the C locale's
// ASCII, which says nothing about the terminal (scripts run there with UTF-8 files, as Qt
// itself assumes); Other for the rest. Case and punctuation of the name do not count.
Charset Classify(std::string_view codeset);

// The UTF-8 text in the bytes of a terminal whose character set is codeset. A character
// that the set lacks shows as "?"; a set that Qt does not know gets the UTF-8 bytes.
std::string TerminalBytes(std::string_view utf8, std::string_view codeset);

}  // namespace lanxiu::cli
