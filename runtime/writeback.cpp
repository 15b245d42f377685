#include "runtime/writeback.h"

#if defined(__linux__)
#include <fcntl.h>
#endif

namespace lanxiu {

void StartWriteback(int fd, std::uint64_t offset, std::uint64_t length) {
#if defined(__linux__) && defined(SYNC_FILE_RANGE_WRITE)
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

}  // namespace lanxiu
