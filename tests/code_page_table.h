#pragma once
// Texts with their bytes in GB18030, which our encoder writes and Windows names code
// page 54936, and in Windows' code page 936, the ANSI code page of Chinese Windows. The
// Linux tests hold our encoder to this table and the Windows tests hold Windows'
// conversions to it, so the two agree wherever the table says they do.
//
// The two code pages part where Windows' 936 is not GBK as GB18030 extends it: the euro
// sign is the single byte 0x80 in 936, and 936 has no character outside GBK at all (its
// conversion gives "?" for each, so different texts would give the same bytes).
#include <optional>
#include <string_view>
#include <vector>

namespace lanxiu::test {

struct CodePageCase {
    const char* name;
    std::string_view utf8;
    std::string_view gb18030;
    std::optional<std::string_view> cp936;  // nullopt: code page 936 lacks a character
};

inline const std::vector<CodePageCase>& CodePageTable() {
    using namespace std::string_view_literals;
    static const std::vector<CodePageCase> table = {
        {"ASCII", "A1234567", "A1234567", "A1234567"},
        {"GB2312 characters", "岚岫加密", "\xE1\xB0\xE1\xB6\xBC\xD3\xC3\xDC"sv,
         "\xE1\xB0\xE1\xB6\xBC\xD3\xC3\xDC"sv},
        {"full-width punctuation", "密码；：，", "\xC3\xDC\xC2\xEB\xA3\xBB\xA3\xBA\xA3\xAC"sv,
         "\xC3\xDC\xC2\xEB\xA3\xBB\xA3\xBA\xA3\xAC"sv},
        {"traditional characters of GBK", "檔案", "\x99\x6E\xB0\xB8"sv, "\x99\x6E\xB0\xB8"sv},
        {"first GBK double byte", "丂", "\x81\x40"sv, "\x81\x40"sv},
        {"middle dot", "·", "\xA1\xA4"sv, "\xA1\xA4"sv},
        {"em dash and horizontal bar", "—―", "\xA1\xAA\xA8\x44"sv, "\xA1\xAA\xA8\x44"sv},
        {"pinyin letter", "é", "\xA8\xA6"sv, "\xA8\xA6"sv},
        {"ideographic space and marks", "\u3000々〇～", "\xA1\xA1\xA1\xA9\xA9\x96\xA1\xAB"sv,
         "\xA1\xA1\xA1\xA9\xA9\x96\xA1\xAB"sv},
        {"euro sign", "€", "\xA2\xE3"sv, "\x80"sv},
        {"pinyin letter outside 936", "ǹ", "\xA8\xBF"sv, std::nullopt},
        {"CJK extension A", "㐀", "\x81\x39\xEE\x39"sv, std::nullopt},
        {"emoji", "😀", "\x94\x39\xFC\x36"sv, std::nullopt},
        {"Hangul", "한", "\x83\x36\x84\x33"sv, std::nullopt},
        {"mixed", "A岚€😀", "A\xE1\xB0\xA2\xE3\x94\x39\xFC\x36"sv, std::nullopt},
    };
    return table;
}

}  // namespace lanxiu::test
