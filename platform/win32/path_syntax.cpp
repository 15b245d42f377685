#include "platform/path_syntax.h"

#include <string>

namespace lanxiu {
namespace fs = std::filesystem;
namespace {

// \\server\share...: two separators and then a name.
bool IsNetworkPath(const std::wstring& text) {
    return text.size() > 2 && text[0] == L'\\' && text[1] == L'\\' && text[2] != L'\\';
}

fs::path WithoutTrailingSeparator(fs::path path) {
    // A trailing separator survives as an empty last part; the folder is the part before it.
    if (!path.has_filename() && path.has_relative_path()) path = path.parent_path();
    return path;
}

}  // namespace

fs::path CleanPathSyntax(const fs::path& typed) {
    fs::path cleaned = typed;
    cleaned.make_preferred();
    // A network path, \\server\share\folder: libstdc++ (GCC 12, mingw-w64) sees no root
    // name in it and folds its two leading separators into one, which names a folder on
    // the current drive instead. The rest is cleaned on its own and the two put back.
    const std::wstring& text = cleaned.native();
    if (IsNetworkPath(text)) {
        const fs::path rest = WithoutTrailingSeparator(fs::path(text.substr(2)).lexically_normal());
        return fs::path(L"\\\\" + rest.native());
    }
    return WithoutTrailingSeparator(cleaned.lexically_normal());
}

bool IsAbsolutePathSyntax(const fs::path& cleaned) {
    // libstdc++ sees no root name in a network path (\\server\share), so it would not
    // call it absolute; CleanPathSyntax keeps its two leading separators.
    const std::wstring& text = cleaned.native();
    if (text.size() > 2 && text[0] == L'\\' && text[1] == L'\\') return true;
    return cleaned.is_absolute();
}

bool FileBrowserOpensLockedFolders() { return false; }

}  // namespace lanxiu
