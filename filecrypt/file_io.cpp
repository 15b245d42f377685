#include "filecrypt/file_io.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <new>
#include <stdexcept>

#include "runtime/large_memory.h"
#include "runtime/writeback.h"

namespace lanxiu {
namespace {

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

ReadOutcome ReadWholeFile(const QString& path, std::size_t spare, ByteBuffer& out) {
    out = ByteBuffer();
    QFile file(path);
    if (QFileInfo(path).isDir() || !file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return ReadOutcome::Unreadable;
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

bool WriteWholeFile(const QString& path, const ByteBuffer& data) {
    // Only a regular file is ever replaced: a folder or a device in the way stays.
    const QFileInfo target(path);
    if (target.exists() && !target.isFile()) return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return false;
    for (std::size_t done = 0; done < data.size();) {
        const std::size_t piece = std::min(data.size() - done, kPiece);
        if (file.write(reinterpret_cast<const char*>(data.data() + done),
                       static_cast<qint64>(piece)) != static_cast<qint64>(piece)) {
            file.cancelWriting();
            return false;
        }
        StartWriteback(file.handle(), done, piece);
        done += piece;
    }
    return file.commit();
}

}  // namespace lanxiu
