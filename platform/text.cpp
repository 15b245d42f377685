#include "platform/text.h"

#include <QStringDecoder>
#include <QStringEncoder>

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

void EncodeGbkInto(const QString& text, Secret& out, std::optional<char> escapeMark) {
    QStringEncoder encoder("GB18030");
    out.Wipe();
    // GB18030 takes at most 4 bytes for a UTF-16 unit; reserving that much up front
    // means the secret never moves while it is filled.
    out.Reserve(static_cast<std::size_t>(text.size()) * 4);
    qsizetype runStart = 0;
    auto flush = [&](qsizetype end) {
        if (end <= runStart) return;
        const QStringView run = QStringView(text).mid(runStart, end - runStart);
        const std::size_t at = out.size();
        out.Resize(at + static_cast<std::size_t>(encoder.requiredSpace(run.size())));
        char* const begin = out.chars() + at;
        char* const finish = encoder.appendToBuffer(begin, run);
        out.Resize(at + static_cast<std::size_t>(finish - begin));
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        char16_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            ++i;  // a proper pair: leave it to the encoder
            continue;
        }
        if (IsEscape(c)) {
            flush(i);
            if (escapeMark) out.PushBack(*escapeMark);
            out.PushBack(static_cast<char>(c - kEscapeBase));
            runStart = i + 1;
        }
    }
    flush(text.size());
}

Text EncodeGbk(const QString& text) {
    Secret bytes;
    EncodeGbkInto(text, bytes);
    return bytes.text();
}

QString DecodeGbk(const Text& text) {
    // A view, not a copy: the text may be a password.
    const std::string_view s = TextBytes(text);
    const std::size_t length = s.size();
    QString out;
    out.reserve(static_cast<qsizetype>(length));
    QStringEncoder encoder("GB18030");
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t n = SequenceLength(s, i);
        if (n == 1) {
            out.append(QChar(static_cast<char16_t>(static_cast<unsigned char>(s[i]))));
            ++i;
            continue;
        }
        if (n > 1) {
            // Accept the character only when it maps back to the very same bytes:
            // unassigned codes decode to U+FFFD and would not round-trip.
            QStringDecoder decoder("GB18030");
            QByteArrayView bytes(s.data() + i, static_cast<qsizetype>(n));
            QString ch = decoder.decode(bytes);
            if (!decoder.hasError() && !ch.contains(QChar::ReplacementCharacter) &&
                QByteArray(encoder.encode(ch)) == bytes) {
                out.append(ch);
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
