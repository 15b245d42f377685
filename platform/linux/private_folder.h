#pragma once
// A folder of this user's alone, where the one-instance guard's socket and lock lie
// (platform/local_server.h).
#include <QString>

namespace lanxiu {

// Makes the folder (mode 0700) where nothing is, and says whether it then is a folder of
// this user's alone: a folder itself, not a link to one, owned by the effective user,
// with no access for group or others. An existing folder is checked, never changed.
[[nodiscard]] bool MakePrivateFolder(const QString& folder);

// Where the guard lives: the runtime folder when it is private, else lanxiu-<uid> in the
// temporary folder, made private; empty when neither is.
QString PrivateInstanceFolder(const QString& runtimeFolder, const QString& temporaryFolder);

}  // namespace lanxiu
