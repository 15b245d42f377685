#include "filecrypt/file_io.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <new>
#include <stdexcept>

#include "runtime/large_memory.h"

namespace lanxiu {

ReadOutcome ReadWholeFile(const QString& path, std::size_t spare, ByteBuffer& out) {
    out.clear();
    QFile file(path);
    if (QFileInfo(path).isDir() || !file.open(QIODevice::ReadOnly)) return ReadOutcome::Unreadable;
    try {
        const qint64 size = file.size();
        out.reserve(static_cast<std::size_t>(size) + spare);
        AdviseLargeBuffer(out.data(), out.capacity());
        out.resize(static_cast<std::size_t>(size));
        qint64 done = 0;
        while (done < size) {
            const qint64 n = file.read(reinterpret_cast<char*>(out.data()) + done, size - done);
            if (n <= 0) {
                out.clear();
                return ReadOutcome::Unreadable;
            }
            done += n;
        }
        // A file that grew while it was read, or one whose size the system does not
        // know in advance, is read on to its end.
        char chunk[65536];
        for (qint64 n; (n = file.read(chunk, sizeof chunk)) != 0;) {
            if (n < 0) {
                out.clear();
                return ReadOutcome::Unreadable;
            }
            out.insert(out.end(), chunk, chunk + n);
        }
    } catch (const std::bad_alloc&) {
        out = ByteBuffer();
        return ReadOutcome::OutOfMemory;
    } catch (const std::length_error&) {
        out = ByteBuffer();
        return ReadOutcome::OutOfMemory;
    }
    return ReadOutcome::Ok;
}

bool WriteWholeFile(const QString& path, const ByteBuffer& data) {
    if (QFileInfo(path).isDir()) return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    const char* bytes = reinterpret_cast<const char*>(data.data());
    qint64 done = 0;
    const qint64 size = static_cast<qint64>(data.size());
    while (done < size) {
        const qint64 n = file.write(bytes + done, size - done);
        if (n <= 0) {
            file.cancelWriting();
            return false;
        }
        done += n;
    }
    return file.commit();
}

}  // namespace lanxiu
