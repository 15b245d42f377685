#include "platform/win32/long_path.h"

#include <windows.h>

namespace lanxiu {

std::wstring LongPathForm(const std::filesystem::path& path) {
    const std::wstring& text = path.native();
    if (text.empty()) return text;
    // Already the system's own form (\\?\ or \??\), or a device (\\.\).
    if (text.size() >= 4 && (text[0] == L'\\' || text[0] == L'/') &&
        (text[1] == L'\\' || text[1] == L'/' || text[1] == L'?') &&
        (text[2] == L'?' || text[2] == L'.') && (text[3] == L'\\' || text[3] == L'/'))
        return text;
    // The first call gives the size with the terminator, the second the length without.
    const DWORD size = ::GetFullPathNameW(text.c_str(), 0, nullptr, nullptr);
    if (size == 0) return text;
    std::wstring full(size, L'\0');
    const DWORD got = ::GetFullPathNameW(text.c_str(), size, full.data(), nullptr);
    if (got == 0 || got >= size) return text;
    full.resize(got);
    if (full.size() >= 3 && full[1] == L':' && full[2] == L'\\') return L"\\\\?\\" + full;
    if (full.size() > 2 && full[0] == L'\\' && full[1] == L'\\' && full[2] != L'?' &&
        full[2] != L'.')
        return L"\\\\?\\UNC\\" + full.substr(2);
    return full;
}

}  // namespace lanxiu
