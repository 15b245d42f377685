#include "platform/writeback.h"

#include <fcntl.h>

namespace lanxiu {

void StartWriteback(int fd, std::uint64_t offset, std::uint64_t length) {
    if (fd >= 0) {
        ::sync_file_range(fd, static_cast<off64_t>(offset), static_cast<off64_t>(length),
                          SYNC_FILE_RANGE_WRITE);
    }
}

std::uint64_t EarlySyncInterval() { return std::uint64_t{64} << 20; }

}  // namespace lanxiu
