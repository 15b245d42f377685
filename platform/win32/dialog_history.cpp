#include "platform/dialog_history.h"

namespace lanxiu {

// Qt keeps those settings in the registry here; the dialogs, kept for the program's life,
// never write them (platform/qt/file_dialogs.h).
void KeepNoDialogHistory() {}

}  // namespace lanxiu
