// GB18030 through Windows' code page 54936, which every Windows since Vista has. A system
// without it (Wine 8) falls back to code page 936, strictly: a character that 936 cannot
// represent is refused, never mapped to a look-alike or a default character.
#define NOMINMAX
#include <windows.h>

#include <string>

#include "platform/gb18030.h"

namespace lanxiu {
namespace {

constexpr UINT kGb18030 = 54936;
constexpr UINT kGbk = 936;

UINT CodePage() {
    static const UINT page = ::IsValidCodePage(kGb18030) ? kGb18030 : kGbk;
    return page;
}

}  // namespace

bool AppendGb18030(QStringView run, Secret& out) {
    if (run.isEmpty()) return true;
    const UINT page = CodePage();
    const auto* units = reinterpret_cast<const wchar_t*>(run.utf16());
    const int count = static_cast<int>(run.size());
    // 54936 takes no flag but WC_ERR_INVALID_CHARS and no default character; 936 tells
    // through usedDefault when a character is missing.
    const DWORD flags = page == kGb18030 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
    BOOL usedDefault = FALSE;
    BOOL* const usedDefaultOut = page == kGb18030 ? nullptr : &usedDefault;
    const int needed =
        ::WideCharToMultiByte(page, flags, units, count, nullptr, 0, nullptr, usedDefaultOut);
    if (needed <= 0 || usedDefault) return false;
    const std::size_t at = out.size();
    out.Resize(at + static_cast<std::size_t>(needed));
    const int written = ::WideCharToMultiByte(page, flags, units, count, out.chars() + at, needed,
                                              nullptr, usedDefaultOut);
    if (written != needed || usedDefault) return false;
    if (page == kGbk) {
        // Code page 936 has no character beyond the BMP, and may turn a lone surrogate into
        // "?" without setting usedDefault: refuse every surrogate there.
        for (QChar c : run)
            if (c.isSurrogate()) return false;
        // 936 writes the euro sign as the single byte 0x80, where GB18030 has A2 E3: the
        // same password would give another key than on every other system. A single byte
        // above ASCII is no GB18030 character, so such a run is refused.
        const std::string_view bytes = out.view().substr(at);
        for (std::size_t i = 0; i < bytes.size();) {
            const auto lead = static_cast<unsigned char>(bytes[i]);
            if (lead < 0x80) {
                ++i;
                continue;
            }
            if (lead == 0x80 || lead == 0xFF) return false;
            i += 2;
        }
    }
    return true;
}

bool ConverterCoversGb18030() { return CodePage() == kGb18030; }

std::optional<QString> DecodeGb18030(std::string_view sequence) {
    const UINT page = CodePage();
    const int length = static_cast<int>(sequence.size());
    wchar_t units[4] = {};
    const int count =
        ::MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, sequence.data(), length, units, 4);
    if (count <= 0) return std::nullopt;
    const QString text = QString::fromWCharArray(units, count);
    // Only a character that maps back to the very same bytes.
    Secret back;
    if (!AppendGb18030(text, back) || back.view() != sequence) return std::nullopt;
    return text;
}

}  // namespace lanxiu
