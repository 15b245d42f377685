#include "platform/win32/explore_folder.h"

#include <shellapi.h>

namespace lanxiu {

bool ExploreFolder(const std::filesystem::path& folder, ShellExecuteFunction shellExecute) {
    std::filesystem::path native = folder;
    native.make_preferred();
    const HINSTANCE result =
        shellExecute(nullptr, L"explore", native.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    // The shell's old convention: a value above 32 is success, the others are errors.
    return reinterpret_cast<INT_PTR>(result) > 32;
}

bool ExploreFolder(const std::filesystem::path& folder) {
    return ExploreFolder(folder, ::ShellExecuteW);
}

}  // namespace lanxiu
