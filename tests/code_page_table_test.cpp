// Our encoder against the table of code-page bytes that the Windows tests hold Windows'
// own conversions to.
#include "tests/code_page_table.h"

#include <gtest/gtest.h>

#include <QString>

#include "platform/gb18030.h"
#include "platform/text.h"

namespace lanxiu {
namespace {

QString FromUtf8(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// Where only code page 936 serves (Wine 8), a text whose 936 bytes are not its GB18030
// ones is refused, never given other bytes.
TEST(CodePageTable, OurEncoderWritesTheGb18030ColumnOrRefuses) {
    for (const test::CodePageCase& c : test::CodePageTable()) {
        SCOPED_TRACE(c.name);
        const QString text = FromUtf8(c.utf8);
        if (ConverterCoversGb18030() || c.cp936 == c.gb18030) {
            EXPECT_EQ(EncodeGbk(text), Text(c.gb18030));
            EXPECT_EQ(DecodeGbk(Text(c.gb18030)), text);
        } else {
            EXPECT_EQ(EncodeGbk(text), Text());
        }
    }
}

// Bytes that a Windows program wrote in code page 936: where they are the GB18030 bytes
// we read the same text; where they differ (the euro sign's 0x80) we keep the bytes as
// they are rather than guess, so that they still give the same key bytes.
TEST(CodePageTable, Cp936BytesReadAsTheSameTextOrStayAsTheyAre) {
    for (const test::CodePageCase& c : test::CodePageTable()) {
        if (!c.cp936) continue;
        SCOPED_TRACE(c.name);
        const Text bytes(*c.cp936);
        if (*c.cp936 == c.gb18030) {
            EXPECT_EQ(DecodeGbk(bytes), FromUtf8(c.utf8));
        } else {
            EXPECT_NE(DecodeGbk(bytes), FromUtf8(c.utf8));
            EXPECT_EQ(EncodeGbk(DecodeGbk(bytes)), bytes);
        }
    }
}

}  // namespace
}  // namespace lanxiu
