#pragma once
// The toolkit's own record of where its file dialogs went. One backend a system:
// linux/dialog_history.cpp, win32/dialog_history.cpp.

namespace lanxiu {

// Keeps Qt from reading or writing its file dialogs' history (and the folder shown last,
// where decrypted files went). Call it once the application object exists.
void KeepNoDialogHistory();

}  // namespace lanxiu
