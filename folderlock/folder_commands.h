#pragma once
// Commands of the folder page: pick a folder and judge its state, lock it by renaming
// it, unlock it with the program password, and show its parent in the file browser.
#include <QString>

namespace lanxiu {

struct Program;

// Shows the folder-browse dialog, puts its answer (empty when cancelled) into the path
// box and judges it.
void ChooseFolder(Program& program);
// Judges the path box's path and shows its state: the status box's text and which of
// the two buttons is enabled.
void CheckFolderState(Program& program);
// Follows the status box: the unlock password box opens for a locked folder and closes
// for a lockable one.
void FolderStatusChanged(Program& program);
// Both judge the path box's current text first and act only on the state that enables
// them; a path box edited since the last check thus only shows its fresh state.
void LockFolder(Program& program);
void UnlockFolder(Program& program);
// Opens the folder that holds the path box's path (the text up to its last separator);
// a path without a separator opens nothing.
void OpenParentFolder(Program& program);
// A folder dropped on the folder page: taken as if chosen in the folder dialog.
void TakeDroppedFolder(Program& program, const QString& path);

}  // namespace lanxiu
