#include "platform/system_folder_system.h"

#include <windows.h>

#include <cwchar>

#include <string>

#include "platform/win32/long_path.h"

namespace lanxiu {
namespace fs = std::filesystem;
namespace {

std::wstring WithSeparator(std::wstring path) {
    if (!path.empty() && path.back() != L'\\') path.push_back(L'\\');
    return path;
}

}  // namespace

PathFacts SystemFolderSystem::Inspect(const fs::path& path) {
    PathFacts facts;
    if (path.empty()) return facts;
    const std::wstring name = LongPathForm(path);
    const DWORD attributes = ::GetFileAttributesW(name.c_str());
    // A failed query gives all bits set, the read-only bit among them.
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_READONLY) != 0 ||
        (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        return facts;
    facts.readOnly = false;

    wchar_t volume[MAX_PATH + 1] = {};
    if (::GetVolumePathNameW(name.c_str(), volume, MAX_PATH + 1)) {
        // The volume comes back in the form it was asked in, or in the plain one.
        facts.volumeRoot = _wcsicmp(volume, WithSeparator(name).c_str()) == 0 ||
                           _wcsicmp(volume, WithSeparator(path.native()).c_str()) == 0;
        DWORD maxComponent = 0;
        if (::GetVolumeInformationW(volume, nullptr, 0, nullptr, &maxComponent, nullptr, nullptr,
                                    0) &&
            maxComponent > 0)
            facts.maxNameLength = maxComponent;
    }
    return facts;
}

bool SystemFolderSystem::Rename(const fs::path& from, const fs::path& to) {
    // Without MOVEFILE_REPLACE_EXISTING the move fails when to exists.
    return ::MoveFileExW(LongPathForm(from).c_str(), LongPathForm(to).c_str(), 0) != 0;
}

}  // namespace lanxiu
