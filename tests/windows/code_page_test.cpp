// Windows' code pages 936 and 54936 against the table that the Linux tests hold our
// encoder to (tests/code_page_table.h).
#define NOMINMAX
#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <string>

#include "tests/code_page_table.h"

namespace lanxiu {
namespace {

std::wstring Wide(std::string_view utf8) {
    std::wstring wide(utf8.size(), L'\0');
    const int units = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                                            static_cast<int>(utf8.size()), wide.data(),
                                            static_cast<int>(wide.size()));
    wide.resize(units > 0 ? static_cast<std::size_t>(units) : 0);
    return wide;
}

// Windows' bytes for text in codePage; nullopt when a character has none there.
std::optional<std::string> ToCodePage(UINT codePage, const std::wstring& text) {
    std::string bytes(4 * text.size(), '\0');
    // Code page 54936 takes no flags but this one and no default character; 936 tells
    // through usedDefault when a character is missing (and must not guess a look-alike).
    const bool gb18030 = codePage == 54936;
    BOOL usedDefault = FALSE;
    const int length = ::WideCharToMultiByte(
        codePage, gb18030 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS, text.data(),
        static_cast<int>(text.size()), bytes.data(), static_cast<int>(bytes.size()), nullptr,
        gb18030 ? nullptr : &usedDefault);
    if (length <= 0 || usedDefault) return std::nullopt;
    bytes.resize(static_cast<std::size_t>(length));
    return bytes;
}

std::optional<std::wstring> FromCodePage(UINT codePage, std::string_view bytes) {
    std::wstring text(bytes.size(), L'\0');
    const int units = ::MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(),
                                            static_cast<int>(bytes.size()), text.data(),
                                            static_cast<int>(text.size()));
    if (units <= 0) return std::nullopt;
    text.resize(static_cast<std::size_t>(units));
    return text;
}

TEST(CodePages, Cp936AgreesWithTheTable) {
    ASSERT_TRUE(::IsValidCodePage(936));
    for (const test::CodePageCase& c : test::CodePageTable()) {
        SCOPED_TRACE(c.name);
        const std::wstring text = Wide(c.utf8);
        ASSERT_FALSE(text.empty());
        const std::optional<std::string> bytes = ToCodePage(936, text);
        ASSERT_EQ(bytes.has_value(), c.cp936.has_value());
        if (!bytes) continue;
        EXPECT_EQ(*bytes, std::string(*c.cp936));
        EXPECT_EQ(FromCodePage(936, *c.cp936), text);
    }
}

TEST(CodePages, Gb18030AgreesWithTheTable) {
    // Wine 8 (Debian 12) has no code page 54936; Windows has had it since Vista.
    if (!::IsValidCodePage(54936)) GTEST_SKIP() << "this system has no code page 54936";
    for (const test::CodePageCase& c : test::CodePageTable()) {
        SCOPED_TRACE(c.name);
        const std::wstring text = Wide(c.utf8);
        EXPECT_EQ(ToCodePage(54936, text), std::string(c.gb18030));
        EXPECT_EQ(FromCodePage(54936, c.gb18030), text);
    }
}

}  // namespace
}  // namespace lanxiu
