#include "filecrypt/cipher_file_path.h"

#include <QFile>
#include <memory>

#include "fileio/whole_file.h"

namespace fs = std::filesystem;

namespace lanxiu {
namespace {

// A writer's device: the safe writer's temporary file, which the commit puts in the
// destination's place.
class SafeFileDevice final : public CipherDevice {
public:
    bool Open(const fs::path& path) { return file_.Open(path); }
    QIODevice& device() override { return file_.device(); }
    bool Commit() override { return file_.Commit(); }
    void Cancel() override { file_.Cancel(); }

private:
    SafeFile file_;
};

// A reader's device: only a regular file, since opening a pipe or a device could wait
// forever.
class RegularFileDevice final : public CipherDevice {
public:
    bool Open(const fs::path& path) { return OpenRegularFile(path, file_); }
    QIODevice& device() override { return file_; }

private:
    QFile file_;
};

template <typename Device>
FileNumber OpenOver(const fs::path& path, int mode, const Text& password, int level) {
    auto device = std::make_unique<Device>();
    if (!device->Open(path)) return 0;
    return OpenCipherStream(std::move(device), mode, password, level);
}

}  // namespace

FileNumber OpenCipherFile(const fs::path& path, int mode, const Text& password, int level) {
    // Nothing is made for a level that no stream takes.
    if (level < kMinCipherFileLevel || level > kMaxCipherFileLevel) return 0;
    if (mode == kCipherFileWrite) return OpenOver<SafeFileDevice>(path, mode, password, level);
    if (mode == kCipherFileRead) return OpenOver<RegularFileDevice>(path, mode, password, level);
    return 0;
}

}  // namespace lanxiu
