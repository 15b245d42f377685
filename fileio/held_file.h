#pragma once
// Content held in a temporary file before the place that it goes to is known.
#include <QIODevice>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "fileio/safe_file.h"

namespace lanxiu {

// Content written before the place that it goes to is known (the file page checks and
// deciphers a container before it asks where to save it): a temporary file in a folder,
// unnamed where the file system offers that, otherwise named and remembered for removal
// (temporary_names.h). Place makes it the whole of a chosen path; a HeldFile that is
// cancelled or dropped before that leaves nothing behind.
class HeldFile {
public:
    HeldFile();
    ~HeldFile();
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

    // false, and nothing made, for an empty folder.
    [[nodiscard]] bool Open(const std::filesystem::path& folder);
    QIODevice& device();
    // The folder given to Open: its file system holds the content.
    const std::filesystem::path& folder() const { return folder_; }
    // The bytes held so far; 0 when none can be.
    std::uint64_t size();

    enum class Placed { Done, Failed, NoSpace, Stopped };
    // Makes the content, from its start to the device's end, the whole of destination,
    // under SafeFile's rules (a link is written through as the kernel allows, only a
    // regular file is replaced, FileAccess::AsCreated). On the held file's mount it is
    // given its name there, otherwise (another file system, or the same one through a
    // bind mount) it is copied in blocks through a SafeFile, after a look at the free
    // space there (NoSpace). step is told how many
    // bytes each block brought (a placement by name counts all of them at once, after
    // the sync) and stops the placement, before destination is touched, by answering
    // false. Whatever the result, the held file is gone afterwards.
    [[nodiscard]] Placed Place(const std::filesystem::path& destination,
                               const std::function<bool(std::uint64_t)>& step);
    void Cancel();

private:
    Placed CopyTo(const std::filesystem::path& target, std::uint64_t size,
                  const std::function<bool(std::uint64_t)>& step);

    struct State;
    std::unique_ptr<State> state_;
    std::filesystem::path folder_;
};

// The bytes that an unprivileged writer may still put into the file system of folder;
// nullopt when that cannot be asked.
std::optional<std::uint64_t> AvailableSpace(const std::filesystem::path& folder);

// Tests stand in for the file system's answer: while set, AvailableSpace returns what
// query gives. Empty ends it.
void OverrideAvailableSpace(
    std::function<std::optional<std::uint64_t>(const std::filesystem::path&)> query);

}  // namespace lanxiu
