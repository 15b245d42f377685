#include "runtime/writeback.h"

#if defined(__linux__)
#include <fcntl.h>
#endif

namespace lanxiu {

#if defined(__linux__) && defined(SYNC_FILE_RANGE_WRITE)
#define LANXIU_EARLY_WRITEBACK 1
#endif

void StartWriteback(int fd, std::uint64_t offset, std::uint64_t length) {
#ifdef LANXIU_EARLY_WRITEBACK
    if (fd >= 0) {
        ::sync_file_range(fd, static_cast<off64_t>(offset), static_cast<off64_t>(length),
                          SYNC_FILE_RANGE_WRITE);
    }
#else
    (void)fd;
    (void)offset;
    (void)length;
#endif
}

std::uint64_t EarlySyncInterval() {
#ifdef LANXIU_EARLY_WRITEBACK
    return std::uint64_t{64} << 20;
#else
    return 0;
#endif
}

}  // namespace lanxiu
