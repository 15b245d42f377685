#include "platform/text.h"

#include "platform/gb18030.h"

namespace lanxiu {
namespace {

constexpr char16_t kEscapeBase = 0xDC00;  // lone low surrogates U+DC80..U+DCFF stand for raw bytes

bool IsEscape(char16_t c) { return c >= kEscapeBase + 0x80 && c <= kEscapeBase + 0xFF; }

// Length of the GB18030 sequence that starts at s[i], judged by its shape alone;
// 0 when the byte cannot start one.
std::size_t SequenceLength(std::string_view s, std::size_t i) {
    auto at = [&](std::size_t k) -> unsigned {
        return k < s.size() ? static_cast<unsigned char>(s[k]) : 0u;
    };
    unsigned b = at(i);
    if (b < 0x80) return 1;
    if (b == 0x80 || b == 0xFF) return 0;
    unsigned t = at(i + 1);
    if ((t >= 0x40 && t <= 0x7E) || (t >= 0x80 && t <= 0xFE)) return 2;
    if (t >= 0x30 && t <= 0x39) {
        unsigned u = at(i + 2), v = at(i + 3);
        if (u >= 0x81 && u <= 0xFE && v >= 0x30 && v <= 0x39) return 4;
    }
    return 0;
}

}  // namespace

bool EncodeGbkInto(const QString& text, Secret& out, std::optional<char> escapeMark) {
    out.Wipe();
    // GB18030 takes at most 4 bytes for a UTF-16 unit; reserving that much up front
    // means the secret never moves while it is filled.
    out.Reserve(static_cast<std::size_t>(text.size()) * 4);
    qsizetype runStart = 0;
    auto flush = [&](qsizetype end) {
        return end <= runStart ||
               AppendGb18030(QStringView(text).mid(runStart, end - runStart), out);
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        char16_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            ++i;  // a proper pair: leave it to the converter
            continue;
        }
        if (IsEscape(c)) {
            if (!flush(i)) {
                out.Wipe();
                return false;
            }
            if (escapeMark) out.PushBack(*escapeMark);
            out.PushBack(static_cast<char>(c - kEscapeBase));
            runStart = i + 1;
        }
    }
    if (flush(text.size())) return true;
    out.Wipe();
    return false;
}

Text EncodeGbk(const QString& text) {
    Secret bytes;
    if (!EncodeGbkInto(text, bytes)) return Text();
    return bytes.text();
}

QString DecodeGbk(const Text& text) {
    // A view, not a copy: the text may be a password.
    const std::string_view s = TextBytes(text);
    const std::size_t length = s.size();
    QString out;
    out.reserve(static_cast<qsizetype>(length));
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t n = SequenceLength(s, i);
        if (n == 1) {
            out.append(QChar(static_cast<char16_t>(static_cast<unsigned char>(s[i]))));
            ++i;
            continue;
        }
        if (n > 1) {
            if (const std::optional<QString> ch = DecodeGb18030(s.substr(i, n))) {
                out.append(*ch);
                i += n;
                continue;
            }
        }
        out.append(QChar(static_cast<char16_t>(kEscapeBase + static_cast<unsigned char>(s[i]))));
        ++i;
    }
    return out;
}

}  // namespace lanxiu
