#include "platform/path_syntax.h"

namespace lanxiu {
namespace fs = std::filesystem;

fs::path CleanPathSyntax(const fs::path& typed) {
    fs::path cleaned = typed.lexically_normal();
    // A trailing separator survives as an empty last part; the folder is the part before it.
    if (!cleaned.has_filename() && cleaned.has_relative_path()) cleaned = cleaned.parent_path();
    // Linux reads any run of leading separators as the root.
    if (cleaned == cleaned.root_path()) return fs::path("/");
    return cleaned;
}

bool IsAbsolutePathSyntax(const fs::path& cleaned) { return cleaned.is_absolute(); }

bool FileBrowserOpensLockedFolders() { return true; }

}  // namespace lanxiu
