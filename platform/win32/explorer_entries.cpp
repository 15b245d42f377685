#include "platform/explorer_entries.h"

#include <windows.h>

#include <string>

namespace lanxiu {
namespace {

// Under the current user's classes: for every file, and for folders. The same names as
// the installer's, so that either takes away what the other wrote.
constexpr const wchar_t* kVerbKeys[] = {L"Software\\Classes\\*\\shell\\Lanxiu",
                                        L"Software\\Classes\\Directory\\shell\\Lanxiu"};

bool SetText(HKEY key, const wchar_t* name, const std::wstring& value) {
    return ::RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                            static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) ==
           ERROR_SUCCESS;
}

bool WriteVerb(const wchar_t* verbKey, const std::wstring& program) {
    HKEY verb = nullptr;
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, verbKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &verb,
                          nullptr) != ERROR_SUCCESS)
        return false;
    // Several chosen files start one program with all of them (where Explorer hands them
    // over so); the running program gathers the rest.
    bool written = SetText(verb, nullptr, L"用岚岫加密") &&
                   SetText(verb, L"Icon", L"\"" + program + L"\",0") &&
                   SetText(verb, L"MultiSelectModel", L"Player");
    ::RegCloseKey(verb);
    HKEY command = nullptr;
    if (!written || ::RegCreateKeyExW(HKEY_CURRENT_USER, (std::wstring(verbKey) + L"\\command").c_str(),
                                      0, nullptr, 0, KEY_SET_VALUE, nullptr, &command,
                                      nullptr) != ERROR_SUCCESS)
        return false;
    // "--" first: a chosen file whose name begins with "-" is a path all the same.
    written = SetText(command, nullptr, L"\"" + program + L"\" -- \"%1\"");
    ::RegCloseKey(command);
    return written;
}

}  // namespace

EntriesChange AddExplorerEntries(const std::filesystem::path& program) {
    for (const wchar_t* key : kVerbKeys) {
        if (!WriteVerb(key, program.native())) {
            RemoveExplorerEntries();
            return EntriesChange::Failed;
        }
    }
    return EntriesChange::Done;
}

EntriesChange RemoveExplorerEntries() {
    bool removed = true;
    for (const wchar_t* key : kVerbKeys) {
        const LSTATUS status = ::RegDeleteTreeW(HKEY_CURRENT_USER, key);
        removed = removed && (status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND);
    }
    return removed ? EntriesChange::Done : EntriesChange::Failed;
}

}  // namespace lanxiu
