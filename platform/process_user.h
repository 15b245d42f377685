#pragma once
// Who this process runs as. One backend a system: linux/process_user.cpp,
// win32/process_user.cpp.

namespace lanxiu {

// Whether the process runs as root, the Unix superuser (never on Windows, which has none).
bool RunsAsRoot();

}  // namespace lanxiu
