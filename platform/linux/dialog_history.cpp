#include "platform/dialog_history.h"

#include <QCoreApplication>
#include <QSettings>
#include <QString>

namespace lanxiu {

void KeepNoDialogHistory() {
    // Qt keeps its file dialogs' history, and the folder shown last, in a settings file of
    // its own (QtProject.conf), and sends a new dialog to that folder first. Pointed under
    // the program file, where no folder can ever be made, that file is neither read nor
    // written.
    const QString nowhere =
        QCoreApplication::applicationFilePath() + QStringLiteral("/no-settings");
    for (auto scope : {QSettings::UserScope, QSettings::SystemScope})
        QSettings::setPath(QSettings::NativeFormat, scope, nowhere);
}

}  // namespace lanxiu
