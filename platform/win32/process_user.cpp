#include "platform/process_user.h"

namespace lanxiu {

bool RunsAsRoot() { return false; }

}  // namespace lanxiu
