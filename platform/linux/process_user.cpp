#include "platform/process_user.h"

#include <unistd.h>

namespace lanxiu {

bool RunsAsRoot() { return ::geteuid() == 0; }

}  // namespace lanxiu
