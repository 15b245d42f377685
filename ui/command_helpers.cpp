#include "ui/command_helpers.h"

#include <QApplication>
#include <QLabel>
#include <algorithm>
#include <filesystem>

#include "platform/text.h"
#include "ui/announcer.h"

namespace lanxiu {

qsizetype LastSeparator(const QString& path) {
    // '/' everywhere, and the system's own separator where it has another ('\\').
    const auto preferred = QChar(char16_t(std::filesystem::path::preferred_separator));
    return std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(preferred));
}

void SetStatusSilently(QLabel* label, std::string_view text) {
    label->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

void SetStatus(QLabel* label, std::string_view text) {
    SetStatusSilently(label, text);
    Announce(label, label->text());
}

void ShowStatus(QLabel* label, std::string_view text) {
    SetStatus(label, text);
    label->repaint();
}

BusyPointer::BusyPointer(Wait wait) {
    QApplication::setOverrideCursor(wait == Wait::Blocked ? Qt::WaitCursor : Qt::BusyCursor);
}
BusyPointer::~BusyPointer() { QApplication::restoreOverrideCursor(); }

std::optional<Secret> PasswordOf(const QLineEdit* box) {
    std::optional<Secret> bytes(std::in_place);
    // Failed encoding drops the whole secret, so no partial bytes reach the caller.
    if (!EncodeGbkInto(box->text(), *bytes)) bytes.reset();
    return bytes;
}

}  // namespace lanxiu
