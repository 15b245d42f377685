#include "cli/password_text.h"

#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>
#include <string>

#include "cli/charset.h"
#include "platform/text.h"

namespace lanxiu::cli {
namespace {

// A byte that is no character in its character set is held as the lone low surrogate
// U+DC00 + byte (no decoder gives one), as DecodeGbk does for bytes 0x80..0xFF.
constexpr char16_t kEscapeBase = 0xDC00;

// Marks an escaped byte in the key bytes of a password typed outside a GB18030
// terminal. No GB18030 character contains it, so an escaped byte never gives the
// bytes of a character: DecodeGbk's raw byte would (in a UTF-8 terminal the invalid
// bytes B0 A1 would give the key of "啊").
constexpr char kEscapeMark = '\xFF';

void AppendEscape(QString& text, unsigned char byte) {
    text.append(QChar(static_cast<char16_t>(kEscapeBase + byte)));
}

void AppendCodePoint(QString& text, char32_t code) {
    if (code < 0x10000) {
        text.append(QChar(static_cast<char16_t>(code)));
    } else {
        text.append(QChar(QChar::highSurrogate(code)));
        text.append(QChar(QChar::lowSurrogate(code)));
    }
}

// Length of the well-formed UTF-8 sequence at s[i], and its code point; 0 when none
// starts there. Overlong forms, surrogates and code points past U+10FFFF are not
// well-formed (RFC 3629).
std::size_t Utf8Sequence(std::string_view s, std::size_t i, char32_t& code) {
    const auto at = [&](std::size_t k) -> unsigned {
        return k < s.size() ? static_cast<unsigned char>(s[k]) : 0x100u;
    };
    const unsigned lead = at(i);
    if (lead < 0x80) {
        code = lead;
        return 1;
    }
    std::size_t length;
    unsigned low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;   // overlong below
        if (lead == 0xED) high = 0x9F;  // surrogates above
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
        if (lead == 0xF0) low = 0x90;   // overlong below
        if (lead == 0xF4) high = 0x8F;  // past U+10FFFF above
    } else {
        return 0;
    }
    for (std::size_t k = 1; k < length; ++k) {
        const unsigned trail = at(i + k);
        if (trail < (k == 1 ? low : 0x80u) || trail > (k == 1 ? high : 0xBFu)) return 0;
        code = (code << 6) | (trail & 0x3F);
    }
    return length;
}

void DecodeUtf8(std::string_view s, QString& text) {
    for (std::size_t i = 0; i < s.size();) {
        char32_t code = 0;
        const std::size_t length = Utf8Sequence(s, i, code);
        if (length == 0) {
            AppendEscape(text, static_cast<unsigned char>(s[i]));
            ++i;
            continue;
        }
        AppendCodePoint(text, code);
        i += length;
    }
}

// Appends the character at s[i] in a character set that Qt knows and returns its
// length: the shortest run of up to four bytes that decodes to one character without
// error and encodes back to the very same bytes. 0 when there is none.
std::size_t DecodeOneWithQt(std::string_view s, std::size_t i, const char* codeset, QString& text) {
    QChar units[32];
    char back[64];
    std::size_t found = 0;
    for (std::size_t length = 1; length <= 4 && i + length <= s.size() && found == 0; ++length) {
        const QByteArrayView bytes(s.data() + i, static_cast<qsizetype>(length));
        // Fresh converters for each try: resetState() leaves an error flag of Qt's ICU
        // converters set.
        QStringDecoder decoder(codeset, QStringConverter::Flag::Stateless);
        QStringEncoder encoder(codeset, QStringConverter::Flag::Stateless);
        if (decoder.requiredSpace(bytes.size()) > qsizetype(std::size(units))) break;
        const qsizetype count = decoder.appendToBuffer(units, bytes) - units;
        if (decoder.hasError()) continue;
        const bool single =
            count == 1 && !units[0].isSurrogate() && units[0] != QChar::ReplacementCharacter;
        const bool pair = count == 2 && units[0].isHighSurrogate() && units[1].isLowSurrogate();
        if (!single && !pair) continue;
        if (encoder.requiredSpace(count) > qsizetype(sizeof back)) continue;
        const char* end = encoder.appendToBuffer(back, QStringView(units, count));
        if (encoder.hasError() || QByteArrayView(back, end - back) != bytes) continue;
        text.append(units, count);
        found = length;
    }
    WipeMemory(units, sizeof units);
    WipeMemory(back, sizeof back);
    return found;
}

void DecodeOther(std::string_view s, std::string_view codeset, QString& text) {
    const std::string name(codeset);
    const bool known =
        QStringDecoder(name.c_str()).isValid() && QStringEncoder(name.c_str()).isValid();
    for (std::size_t i = 0; i < s.size();) {
        if (known) {
            if (const std::size_t length = DecodeOneWithQt(s, i, name.c_str(), text)) {
                i += length;
                continue;
            }
        } else if (static_cast<unsigned char>(s[i]) < 0x80) {
            text.append(QChar(static_cast<char16_t>(s[i])));
            ++i;
            continue;
        }
        AppendEscape(text, static_cast<unsigned char>(s[i]));
        ++i;
    }
}

void Wipe(QString& text) {
    text.fill(QChar(0));
    text.clear();
}

}  // namespace

PasswordLine PasswordFromTerminal(const Secret& typed, std::string_view codeset,
                                  Secret& password) {
    password.Wipe();
    const Charset charset = Classify(codeset);
    QString text;
    const bool gb = charset == Charset::Gb18030 || charset == Charset::Gbk;
    if (gb) {
        text = DecodeGbk(typed.text());
        // GBK's one byte that GB18030 lacks: its euro sign gives the key of the euro sign
        // typed anywhere else.
        if (charset == Charset::Gbk) text.replace(QChar(static_cast<char16_t>(kEscapeBase + 0x80)), QChar(u'\u20AC'));
    } else {
        // Room for every byte as one unit up front, so that the string never moves.
        text.reserve(static_cast<qsizetype>(typed.size()) + 1);
        if (charset == Charset::Utf8)
            DecodeUtf8(typed.view(), text);
        else
            DecodeOther(typed.view(), codeset, text);
    }
    PasswordLine outcome = PasswordLine::Ok;
    if (static_cast<std::size_t>(text.size()) > kLongestPassword) {
        outcome = PasswordLine::TooLong;
    } else if (!(gb ? EncodeGbkInto(text, password)
                                             : EncodeGbkInto(text, password, kEscapeMark))) {
        outcome = PasswordLine::Unrepresentable;
    }
    Wipe(text);
    return outcome;
}

}  // namespace lanxiu::cli
