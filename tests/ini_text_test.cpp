// The settings file's text, read and written as the Windows profile functions do it:
// pure functions over GBK bytes. The Linux tests and the Windows tests under Wine run
// these same tables.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "password/ini_text.h"
#include "tests/gbk_literal.h"

namespace lanxiu {
namespace {

using test::G;

// ---------------------------------------------------------------------------------------
// Reading: pure lookups on file content.

TEST(SettingsFileRead, FindsValuesAsTheProfileFunctionsDo) {
    struct Case {
        const char* name;
        std::string content;
        std::string section;
        std::string key;
        std::optional<std::string> value;
    };
    const std::string S = G("密码"), K = G("状态");
    const std::vector<Case> cases = {
        {"empty text", "", S, K, std::nullopt},
        {"CRLF", G("[密码]\r\n状态=A1234567\r\n"), S, K, "A1234567"},
        {"LF without final line end", G("[密码]\n状态=A1234567"), S, K, "A1234567"},
        {"ASCII names in other case", "[PassWord]\r\nSTATE=x\r\n", "password", "State", "x"},
        {"blanks around names and values", G(" \t[ 密码 ]  \r\n \t状态 \t=  A1234567 \t\r\n"), S, K,
         "A1234567"},
        {"blanks inside a value stay", G("[密码]\r\n状态= a b \r\n"), S, K, "a b"},
        {"double quotes go", G("[密码]\r\n状态=\"  a b  \"\r\n"), S, K, "  a b  "},
        {"single quotes go", G("[密码]\r\n状态='x'\r\n"), S, K, "x"},
        {"one pair of quotes goes", G("[密码]\r\n状态=\"\"x\"\"\r\n"), S, K, "\"x\""},
        {"unmatched quotes stay", G("[密码]\r\n状态=\"x'\r\n"), S, K, "\"x'"},
        {"a lone quote stays", G("[密码]\r\n状态=\"\r\n"), S, K, "\""},
        {"empty value", G("[密码]\r\n状态=\r\n"), S, K, ""},
        {"= and ; inside a value", G("[密码]\r\n状态=a=b;c\r\n"), S, K, "a=b;c"},
        {"GBK value", G("[密码]\r\n状态=岚岫加密\r\n"), S, K, G("岚岫加密")},
        {"zero byte ends the value", std::string("[s]\r\nk=ab\0cd\r\n", 14), "s", "k", "ab"},
        {"commented key", G("[密码]\r\n;状态=old\r\n 状态=new\r\n"), S, K, "new"},
        {"only a commented key", G("[密码]\r\n  ;状态=old\r\n"), S, K, std::nullopt},
        {"commented section", G(";[密码]\r\n状态=x\r\n"), S, K, std::nullopt},
        {"key before any section", G("状态=x\r\n[密码]\r\n"), S, K, std::nullopt},
        {"key only in another section", G("[其他]\r\n状态=x\r\n[密码]\r\n甲=1\r\n"), S, K,
         std::nullopt},
        {"first key wins", "[s]\r\nk=1\r\nK=2\r\n", "s", "k", "1"},
        {"first section wins", "[s]\r\nk=1\r\n[S]\r\nk=2\r\n", "s", "k", "1"},
        {"only the first section is searched", "[s]\r\na=1\r\n[s]\r\nk=2\r\n", "s", "k",
         std::nullopt},
        {"line without =", "[s]\r\nk\r\nk=v\r\n", "s", "k", "v"},
        {"text after ]", "[s] ; note\r\nk=v\r\n", "s", "k", "v"},
        // 0x81 0x5D is one character whose second byte looks like "]".
        {"] as second byte", "[\x81]A]\r\nk=v\r\n", "\x81]A", "k", "v"},
        // 0xB0 0x41 and 0xB0 0x61 are two characters, not one in two cases.
        {"second byte never case-folded", "[\xB0\x61]\r\nk=v\r\n", "\xB0\x41", "k", std::nullopt},
        {"case folded after a character", "[\xB0\x41x]\r\nk=v\r\n", "\xB0\x41X", "K", "v"},
        {"UTF-8 mark before the first section", "\xEF\xBB\xBF" + G("[密码]\r\n状态=x\r\n"), S, K,
         "x"},
        {"UTF-8 mark only at the very start", " \xEF\xBB\xBF[s]\r\nk=v\r\n", "s", "k",
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<std::string_view> found = FindIniValue(c.content, c.section, c.key);
        ASSERT_EQ(found.has_value(), c.value.has_value());
        if (found) {
            EXPECT_EQ(std::string(*found), *c.value);
        }
    }
}

// ---------------------------------------------------------------------------------------
// Writing: pure edits of file content. Every byte outside the value stays.

TEST(SettingsFileWrite, ChangesOnlyTheValueAndAddsWhatIsMissing) {
    struct Case {
        const char* name;
        std::string before;
        std::string value;
        std::optional<std::string> after;  // nullopt: refused
        std::string section = G("密码");
        std::string key = G("状态");
    };
    const std::vector<Case> cases = {
        {"creates the content", "", "v", G("[密码]\r\n状态=v\r\n")},
        {"replaces in place among others, CRLF",
         G("; 岚岫\r\n[其他]\r\n状态=x\r\n\r\n[密码]\r\n甲=1\r\n 状态 = old value "
           "\r\n乙=2\r\n[后]\r\n状态=y"),
         "v",
         G("; 岚岫\r\n[其他]\r\n状态=x\r\n\r\n[密码]\r\n甲=1\r\n 状态 = "
           "v\r\n乙=2\r\n[后]\r\n状态=y")},
        {"LF stays LF", G("[密码]\n状态=old\n乙=2\n"), "v", G("[密码]\n状态=v\n乙=2\n")},
        {"missing final line end stays missing", G("[密码]\r\n状态=old"), "v",
         G("[密码]\r\n状态=v")},
        {"replaces a quoted value whole", G("[密码]\r\n状态=\"old\"  \r\n"), "v",
         G("[密码]\r\n状态=v\r\n")},
        {"first of two keys", G("[密码]\r\n状态=1\r\n状态=2\r\n"), "v",
         G("[密码]\r\n状态=v\r\n状态=2\r\n")},
        {"names in other case keep their spelling", "[SEC]\r\nkEY=old\r\n", "v",
         "[SEC]\r\nkEY=v\r\n", "Sec", "Key"},
        {"key added after the section's last key", G("[密码]\r\n甲=1\r\n\r\n[后]\r\n状态=x\r\n"),
         "v", G("[密码]\r\n甲=1\r\n状态=v\r\n\r\n[后]\r\n状态=x\r\n")},
        {"key added to the last section, no final line end", G("[前]\nx=1\n[密码]\n甲=1"), "v",
         G("[前]\nx=1\n[密码]\n甲=1\n状态=v")},
        {"key added to an empty section", G("[密码]\r\n[后]\r\n"), "v",
         G("[密码]\r\n状态=v\r\n[后]\r\n")},
        {"a commented key is not the key", G("[密码]\r\n;状态=old\r\n"), "v",
         G("[密码]\r\n状态=v\r\n;状态=old\r\n")},
        {"section added at the end", G("[前]\r\nx=1\r\n"), "v",
         G("[前]\r\nx=1\r\n[密码]\r\n状态=v\r\n")},
        {"section added after a missing final line end", G("[前]\nx=1"), "v",
         G("[前]\nx=1\n[密码]\n状态=v\n")},
        {"GBK value", G("[密码]\r\n状态=x\r\n"), G("新密码"), G("[密码]\r\n状态=新密码\r\n")},
        {"UTF-8 mark stays, the section after it is found",
         "\xEF\xBB\xBF" + G("[密码]\r\n状态=x\r\n"), "v", "\xEF\xBB\xBF" + G("[密码]\r\n状态=v\r\n")},
        {"empty value", G("[密码]\r\n状态=x\r\n"), "", G("[密码]\r\n状态=\r\n")},
        {"blanks at the ends are quoted", "", " v ", G("[密码]\r\n状态=\" v \"\r\n")},
        {"quotes around are quoted", "", "'v'", G("[密码]\r\n状态=\"'v'\"\r\n")},
        {"line break in the value", "", "a\r\nb", std::nullopt},
        {"line feed in the value", "", "a\nb", std::nullopt},
        {"zero byte in the value", "", std::string("a\0b", 3), std::nullopt},
        {"= in the key", "", "v", std::nullopt, G("密码"), "a=b"},
        {"; starts the key", "", "v", std::nullopt, G("密码"), ";k"},
        {"] in the section", "", "v", std::nullopt, "a]b", "k"},
        {"empty section", "", "v", std::nullopt, "", "k"},
        {"blank at a name's end", "", "v", std::nullopt, "s ", "k"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<std::string> after = SetIniValue(c.before, c.section, c.key, c.value);
        ASSERT_EQ(after.has_value(), c.after.has_value());
        if (!after) continue;
        EXPECT_EQ(*after, *c.after);
        const auto readBack = FindIniValue(*after, c.section, c.key);
        ASSERT_TRUE(readBack.has_value());
        EXPECT_EQ(std::string(*readBack), c.value);
    }
}

}  // namespace
}  // namespace lanxiu
