// GB18030 through Qt's converter, which ICU serves.
#include <QStringDecoder>
#include <QStringEncoder>

#include "platform/gb18030.h"

namespace lanxiu {

bool AppendGb18030(QStringView run, Secret& out) {
    QStringEncoder encoder("GB18030", QStringConverter::Flag::Stateless);
    // A Qt without ICU has no such converter: it must refuse, never pass a shortened text.
    if (!encoder.isValid()) return false;
    const std::size_t at = out.size();
    out.Resize(at + static_cast<std::size_t>(encoder.requiredSpace(run.size())));
    char* const begin = out.chars() + at;
    char* const finish = encoder.appendToBuffer(begin, run);
    out.Resize(at + static_cast<std::size_t>(finish - begin));
    return !encoder.hasError();
}

bool ConverterCoversGb18030() { return QStringEncoder("GB18030").isValid(); }

std::optional<QString> DecodeGb18030(std::string_view sequence) {
    QStringDecoder decoder("GB18030");
    QStringEncoder encoder("GB18030");
    if (!decoder.isValid() || !encoder.isValid()) return std::nullopt;
    const QByteArrayView bytes(sequence.data(), static_cast<qsizetype>(sequence.size()));
    QString text = decoder.decode(bytes);
    // Unassigned codes decode to U+FFFD and would not round-trip.
    if (decoder.hasError() || text.contains(QChar::ReplacementCharacter) ||
        QByteArray(encoder.encode(text)) != bytes)
        return std::nullopt;
    return text;
}

}  // namespace lanxiu
