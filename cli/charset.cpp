/*
 * Sorts a character set's name into one of four kinds and re-encodes UTF-8 text to match.
 * TerminalBytes asks Classify first: both GB kinds share one encoder, and other names go to Qt.
 * Whatever finds no encoder keeps its original bytes. Nothing is stored between calls.
 */
#include "cli/charset.h"

#include <QString>
#include <QStringEncoder>
#include <cctype>

#include "platform/text.h"

namespace lanxiu::cli {

// Letters and digits alone are kept, in upper case, and compared whole: "utf-8" becomes "UTF8",
// and a name of punctuation only becomes "", which counts as Utf8.
Charset Classify(std::string_view codeset) {
    std::string name;
    for (char c : codeset) {
        if (std::isalnum(static_cast<unsigned char>(c)))
            name.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    }
    for (const char* gb : {"GB18030", "GB2312", "EUCCN"}) {
        if (name == gb) return Charset::Gb18030;
    }
    for (const char* gbk : {"GBK", "CP936", "MS936", "WINDOWS936"}) {
        if (name == gbk) return Charset::Gbk;
    }
    for (const char* utf8 : {"UTF8", "", "ANSIX341968", "ASCII", "USASCII"}) {
        if (name == utf8) return Charset::Utf8;
    }
    return Charset::Other;
}

std::string TerminalBytes(std::string_view utf8, std::string_view codeset) {
    const QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    switch (Classify(codeset)) {
        case Charset::Utf8:
            break;
        case Charset::Gb18030:
        case Charset::Gbk: {
            // A text that cannot be represented stays UTF-8: garbled, but never lost.
            const std::string bytes = EncodeGbk(text);
            // An empty result means failure unless the text itself was empty.
            if (!bytes.empty() || text.isEmpty()) return bytes;
            break;
        }
        case Charset::Other: {
            QStringEncoder encoder(std::string(codeset).c_str());
            if (!encoder.isValid()) break;
            const QByteArray bytes = encoder.encode(text);
            return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
        }
    }
    return std::string(utf8);
}

}  // namespace lanxiu::cli
