#include "ui/command_helpers.h"

#include <QApplication>
#include <QLabel>

#include "platform/text.h"

namespace lanxiu {

void SetStatus(QLabel* label, std::string_view text) {
    label->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

void ShowStatus(QLabel* label, std::string_view text) {
    SetStatus(label, text);
    label->repaint();
}

BusyCursor::BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
BusyCursor::~BusyCursor() { QApplication::restoreOverrideCursor(); }

Secret PasswordOf(const QLineEdit* box) {
    Secret bytes;
    EncodeGbkInto(box->text(), bytes);
    return bytes;
}

}  // namespace lanxiu
