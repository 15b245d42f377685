// GBK bytes of a UTF-8 literal through Windows' own code page 936. Every text that the
// shared tables write this way is in GB2312, where 936 and GB18030 agree
// (code_page_test.cpp checks that on Windows).
#define NOMINMAX
#include <windows.h>

#include <stdexcept>
#include <string>

#include "tests/gbk_literal.h"

namespace lanxiu::test {

Text G(std::string_view utf8) {
    if (utf8.empty()) return {};
    const int size = static_cast<int>(utf8.size());
    std::wstring wide(utf8.size(), L'\0');
    const int units =
        ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, wide.data(), size);
    if (units <= 0) throw std::runtime_error("not UTF-8");
    Text bytes(4 * static_cast<std::size_t>(units), '\0');
    BOOL usedDefault = FALSE;
    const int length =
        ::WideCharToMultiByte(936, WC_NO_BEST_FIT_CHARS, wide.data(), units, bytes.data(),
                              static_cast<int>(bytes.size()), nullptr, &usedDefault);
    if (length <= 0 || usedDefault) throw std::runtime_error("not in code page 936");
    bytes.resize(static_cast<std::size_t>(length));
    return bytes;
}

}  // namespace lanxiu::test
