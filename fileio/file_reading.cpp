#include "fileio/file_reading.h"

#include <algorithm>
#include <new>
#include <stdexcept>
#include <system_error>

#include "platform/file_calls.h"
#include "platform/large_memory.h"

namespace fs = std::filesystem;

namespace lanxiu {
namespace {

// Bytes read in one call.
constexpr std::size_t kPiece = 8 << 20;

// Reads to the end of the file; false when a read fails.
bool ReadAll(QFile& file, std::size_t spare, ByteBuffer& buffer) {
    const qint64 size = file.size();
    buffer.reserve(static_cast<std::size_t>(std::max<qint64>(size, 0)) + spare);
    AdviseLargeBuffer(buffer.data(), buffer.capacity());
    for (;;) {
        const std::size_t at = buffer.size();
        const std::size_t room = buffer.capacity() - at - spare;
        if (room == 0) {
            // As much as the file held when opened: it ends here unless it grew.
            char probe;
            const qint64 got = file.read(&probe, 1);
            if (got < 0) return false;
            if (got == 0) return true;
            buffer.reserve(2 * buffer.capacity());
            buffer.push_back(static_cast<std::uint8_t>(probe));
            continue;
        }
        const std::size_t piece = std::min(room, kPiece);
        buffer.resize(at + piece);
        const qint64 got =
            file.read(reinterpret_cast<char*>(buffer.data() + at), static_cast<qint64>(piece));
        if (got < 0) return false;
        buffer.resize(at + static_cast<std::size_t>(got));
        if (got == 0) return true;
    }
}

}  // namespace

bool IsRegularFile(const fs::path& path) {
    return EntryKindThroughLinks(path) == EntryKind::Regular;
}

bool SameFile(const fs::path& a, const fs::path& b) { return SameEntry(a, b); }

ReadOutcome ReadWholeFile(const fs::path& path, std::size_t spare, ByteBuffer& out) {
    out = ByteBuffer();
    QFile file;
    if (!OpenRegularFile(path, file)) return ReadOutcome::Unreadable;
    try {
        if (ReadAll(file, spare, out)) return ReadOutcome::Ok;
    } catch (const std::bad_alloc&) {
        out = ByteBuffer();
        return ReadOutcome::OutOfMemory;
    } catch (const std::length_error&) {
        out = ByteBuffer();
        return ReadOutcome::OutOfMemory;
    }
    out = ByteBuffer();
    return ReadOutcome::Unreadable;
}

bool ReadExactly(QIODevice& device, std::uint8_t* out, std::size_t size) {
    while (size > 0) {
        const qint64 got = device.read(reinterpret_cast<char*>(out), static_cast<qint64>(size));
        if (got <= 0) return false;
        out += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

}  // namespace lanxiu
