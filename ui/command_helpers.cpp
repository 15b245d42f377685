#include "ui/command_helpers.h"

#include <QApplication>
#include <QLabel>
#include <algorithm>

#include "platform/text.h"
#include "ui/announcer.h"

namespace lanxiu {

qsizetype LastSeparator(const QString& path) {
#ifdef _WIN32
    return std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
#else
    return path.lastIndexOf(QLatin1Char('/'));
#endif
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

BusyCursor::BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
BusyCursor::~BusyCursor() { QApplication::restoreOverrideCursor(); }

std::optional<Secret> PasswordOf(const QLineEdit* box) {
    std::optional<Secret> bytes(std::in_place);
    if (!EncodeGbkInto(box->text(), *bytes)) bytes.reset();
    return bytes;
}

}  // namespace lanxiu
