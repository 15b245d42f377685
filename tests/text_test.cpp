/*
 * Checks the GBK text conversion in both directions: Chinese text against fixed bytes, characters
 * outside GBK, byte strings that form no character, and input holding a zero byte. Decoding
 * followed by encoding must give back the same bytes, whatever the converter covers. Only the test
 * for characters outside GBK asks ConverterCoversGb18030 and changes its expectations accordingly.
 */
#include "platform/text.h"
#include "platform/gb18030.h"

#include <gtest/gtest.h>

#include <random>

using lanxiu::ConverterCoversGb18030;
using lanxiu::DecodeGbk;
using lanxiu::EncodeGbk;
using lanxiu::Text;

namespace {

// Takes unsigned values because a braced list of char would reject constants such as 0xD6 as
// narrowing where char is signed.
Text Bytes(std::initializer_list<unsigned> bytes) {
    Text t;
    for (unsigned b : bytes) t.push_back(static_cast<char>(b));
    return t;
}

}  // namespace

TEST(GbkText, EncodesChineseAsGbkBytesAndBack) {
    const QString password = QString::fromUtf8("中文密码；：AbC 1");
    const Text expected = Bytes({0xD6, 0xD0, 0xCE, 0xC4, 0xC3, 0xDC, 0xC2, 0xEB, 0xA3, 0xBB, 0xA3,
                                 0xBA, 'A', 'b', 'C', ' ', '1'});
    EXPECT_EQ(EncodeGbk(password), expected);
    EXPECT_EQ(DecodeGbk(expected), password);
}

TEST(GbkText, CharactersOutsideGbkStayDistinct) {
    // A plain GBK encoder would turn each of these into the same "?".
    const QString euro = QString::fromUtf8("€"), emoji = QString::fromUtf8("😀"),
                  rare = QString::fromUtf8("𠀀");
    if (!ConverterCoversGb18030()) {
        // Code page 936 alone: each is refused rather than given a byte or a "?".
        for (const QString& s : {euro, emoji, rare}) EXPECT_EQ(EncodeGbk(s), Text()) << s.toStdString();
        // The exact bytes and the round trip below need the wider converter.
        return;
    }
    EXPECT_EQ(EncodeGbk(euro), Bytes({0xA2, 0xE3}));
    EXPECT_EQ(EncodeGbk(emoji), Bytes({0x94, 0x39, 0xFC, 0x36}));
    EXPECT_NE(EncodeGbk(rare), EncodeGbk(emoji));
    EXPECT_NE(EncodeGbk(emoji), "?");
    for (const QString& s : {euro, emoji, rare}) EXPECT_EQ(DecodeGbk(EncodeGbk(s)), s);
}

TEST(GbkText, EveryNonZeroByteStringSurvivesTheRoundTrip) {
    struct Case {
        const char* name;
        Text bytes;
    };
    const std::vector<Case> cases = {
        {"lone 0x80", Bytes({0x80})},
        {"lone 0xFF", Bytes({0xFF, 'a'})},
        {"lead byte at the end", Bytes({'x', 0xD6})},
        {"lead with invalid trail", Bytes({0xD6, 0x7F, 0xD6, 0xD0})},
        {"cut four-byte sequence", Bytes({0x94, 0x39, 0xFC})},
        {"four-byte shape out of range", Bytes({0xFE, 0x39, 0xFE, 0x39})},
        {"unassigned double byte", Bytes({0xA2, 0xA0, 0xAA, 0xA1})},
        {"escape-looking bytes", Bytes({0xDC, 0x80, 0xED, 0xB2, 0x80})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EncodeGbk(DecodeGbk(c.bytes)), c.bytes);
    }

    std::mt19937 rng(20261213);
    // Lengths run from 0 to 23, so the empty string can occur too. 1 + rng() % 255 gives 1 to 255
    // and leaves out zero, where decoding stops. The fixed seed makes a failing iteration
    // repeatable.
    for (int i = 0; i < 5000; ++i) {
        Text t(rng() % 24, '\0');
        for (char& ch : t) ch = static_cast<char>(1 + rng() % 255);
        ASSERT_EQ(EncodeGbk(DecodeGbk(t)), t) << "iteration " << i;
    }
}

TEST(GbkText, DecodingStopsAtTheFirstZeroByte) {
    // The length is passed because a plain C string would end at the zero.
    EXPECT_EQ(DecodeGbk(Text("ab\0cd", 5)), QStringLiteral("ab"));
    EXPECT_EQ(EncodeGbk(QString()), Text());
}
