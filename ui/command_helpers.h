#pragma once
// What the commands of every page share: status texts written into a label (painted at
// once where long work follows), the busy pointer, and a password box's bytes held as a
// wiped secret.
#include <QLineEdit>
#include <QString>
#include <optional>
#include <string_view>

#include "runtime/secret.h"

class QLabel;

namespace lanxiu {

// The position of a path's last separator, -1 when it has none: Windows accepts "/"
// beside "\", elsewhere "/" alone separates.
qsizetype LastSeparator(const QString& path);

// Writes a UTF-8 status text as the whole text of label, and tells the screen reader.
void SetStatus(QLabel* label, std::string_view text);

// Writes it without telling: for a text that repeats what the label said, or says again
// with a figure that changes, as the percentage of long work does.
void SetStatusSilently(QLabel* label, std::string_view text);

// The same, painted before the call returns: the long work that follows gives the
// event loop no chance to paint it.
void ShowStatus(QLabel* label, std::string_view text);

// The busy pointer for as long as the object lives: the wait pointer while a command
// holds the event loop (Blocked), the working pointer while work runs on a worker thread
// and the window still answers, so it can be moved (InBackground).
class BusyPointer {
public:
    enum class Wait { Blocked, InBackground };
    explicit BusyPointer(Wait wait);
    ~BusyPointer();
    BusyPointer(const BusyPointer&) = delete;
    BusyPointer& operator=(const BusyPointer&) = delete;
};

// The GBK bytes of a box's text, produced straight into a secret that is wiped when the
// command ends on whatever path it takes. nullopt when the system cannot represent one of
// its characters: the command refuses such a password rather than shorten it.
std::optional<Secret> PasswordOf(const QLineEdit* box);

}  // namespace lanxiu
