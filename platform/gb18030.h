#pragma once
// The system's GB18030 converter, behind platform/text.h. Two backends: Qt's converter
// where Qt has ICU (Linux), and Windows' code page 54936 (or, where a system lacks it, as
// Wine 8 does, the strict code page 936). No backend ever drops or replaces a character:
// what it cannot represent is refused.
#include <QString>
#include <QStringView>
#include <optional>
#include <string_view>

#include "runtime/secret.h"

namespace lanxiu {

// Appends the bytes of run (whole characters; no lone surrogates) to out. False when the
// converter cannot represent one of its characters; out may then hold part of the run.
[[nodiscard]] bool AppendGb18030(QStringView run, Secret& out);

// Whether every character of GB18030 can be converted. False where only code page 936
// serves: characters outside GBK, and the euro sign, are then refused.
bool ConverterCoversGb18030();

// The text of one GB18030 sequence (1, 2 or 4 bytes) when it is a character that maps back
// to exactly these bytes; nullopt otherwise.
std::optional<QString> DecodeGb18030(std::string_view sequence);

}  // namespace lanxiu
