#include "password/ini_text.h"

#include <cstddef>

#include "runtime/types.h"

namespace lanxiu {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The first byte of a GBK double-byte character; the byte after it belongs to the same
// character whatever it looks like.
bool IsLeadByte(char c) {
    const auto b = static_cast<unsigned char>(c);
    return b >= 0x81 && b <= 0xFE;
}

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string_view TrimLeft(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    return s;
}

std::string_view TrimRight(std::string_view s) {
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

std::string_view Trim(std::string_view s) { return TrimRight(TrimLeft(s)); }

// Whether two names are equal when ASCII letters that stand alone are folded to lower
// case; both bytes of a double-byte character must match exactly.
bool NamesEqual(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (IsLeadByte(a[i]) && i + 1 < a.size()) {
            if (a[i] != b[i] || a[i + 1] != b[i + 1]) return false;
            ++i;
        } else if (AsciiLower(a[i]) != AsciiLower(b[i])) {
            return false;
        }
    }
    return true;
}

// The position of the first "]" in s that is not the second byte of a character.
std::size_t FindClosingBracket(std::string_view s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (IsLeadByte(s[i])) {
            ++i;
        } else if (s[i] == ']') {
            return i;
        }
    }
    return std::string_view::npos;
}

// The value as the reader gives it: blanks around it dropped, then one pair of matching
// quotes around it.
std::string_view ReadValue(std::string_view raw) {
    std::string_view value = Trim(raw);
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    return TextBytes(value);
}

enum class LineKind { Blank, Comment, Section, Key, Other };

// One line of the text, positions into the whole text. end is where its content ends,
// before "\r\n" or "\n"; next is where the following line begins.
struct Line {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::size_t next = 0;
    LineKind kind = LineKind::Blank;
    std::string_view name;       // of a section or a key, trimmed
    std::size_t valueBegin = 0;  // of a key: the first byte after "=" and the blanks after it
};

Line ParseLine(std::string_view content, std::size_t begin) {
    Line line;
    line.begin = begin;
    const std::size_t newline = content.find('\n', begin);
    line.next = newline == std::string_view::npos ? content.size() : newline + 1;
    line.end = newline == std::string_view::npos ? content.size() : newline;
    if (line.end > begin && content[line.end - 1] == '\r') --line.end;

    const std::string_view text = TrimLeft(content.substr(begin, line.end - begin));
    if (text.empty()) return line;
    if (text.front() == ';') {
        line.kind = LineKind::Comment;
        return line;
    }
    if (text.front() == '[') {
        const std::string_view inside = text.substr(1);
        line.kind = LineKind::Section;
        line.name = Trim(inside.substr(0, FindClosingBracket(inside)));
        return line;
    }
    // "=" (0x3D) is never the second byte of a character, so a plain search is safe.
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos) {
        line.kind = LineKind::Other;
        return line;
    }
    line.kind = LineKind::Key;
    line.name = Trim(text.substr(0, equals));
    const std::size_t afterEquals =
        static_cast<std::size_t>(text.data() - content.data()) + equals + 1;
    line.valueBegin = afterEquals;
    while (line.valueBegin < line.end && IsBlank(content[line.valueBegin])) ++line.valueBegin;
    return line;
}

bool HasEdgeBlanks(std::string_view s) {
    return !s.empty() && (IsBlank(s.front()) || IsBlank(s.back()));
}

bool HasLineBreakOrZero(std::string_view s) {
    return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

bool IsWritableName(std::string_view name) {
    return !name.empty() && !HasEdgeBlanks(name) && !HasLineBreakOrZero(name);
}

// The value's bytes as they go into the file, so that ReadValue gives value back.
std::string EncodeValue(std::string_view value) {
    const bool quoted = value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
                        value.back() == value.front();
    if (HasEdgeBlanks(value) || quoted) return "\"" + std::string(value) + "\"";
    return std::string(value);
}

// The line end of the text: that of its first line, CRLF for a text without one (the
// file is a Windows text file).
std::string_view LineEndOf(std::string_view content) {
    const std::size_t newline = content.find('\n');
    if (newline == std::string_view::npos) return "\r\n";
    return newline > 0 && content[newline - 1] == '\r' ? "\r\n" : "\n";
}

// Where the lines begin: after a UTF-8 byte-order mark, which some editors put before
// any text they save. Left in, it would hide the first section's header.
std::size_t FirstLineBegin(std::string_view content) {
    constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
    return content.starts_with(kUtf8Mark) ? kUtf8Mark.size() : 0;
}

}  // namespace

std::optional<std::string_view> FindIniValue(std::string_view content, std::string_view section,
                                             std::string_view key) {
    bool inSection = false;
    for (std::size_t at = FirstLineBegin(content); at < content.size();) {
        const Line line = ParseLine(content, at);
        at = line.next;
        if (line.kind == LineKind::Section) {
            // Only the first section of that name is searched.
            if (inSection) return std::nullopt;
            inSection = NamesEqual(line.name, section);
        } else if (inSection && line.kind == LineKind::Key && NamesEqual(line.name, key)) {
            return ReadValue(content.substr(line.valueBegin, line.end - line.valueBegin));
        }
    }
    return std::nullopt;
}

std::optional<std::string> SetIniValue(std::string_view content, std::string_view section,
                                       std::string_view key, std::string_view value) {
    if (!IsWritableName(section) || section.find(']') != std::string_view::npos) {
        return std::nullopt;
    }
    if (!IsWritableName(key) || key.find('=') != std::string_view::npos || key.front() == ';' ||
        key.front() == '[') {
        return std::nullopt;
    }
    if (HasLineBreakOrZero(value)) return std::nullopt;

    const std::string encoded = EncodeValue(value);
    const std::string_view lineEnd = LineEndOf(content);
    const auto insertLine = [&](std::size_t at) {
        std::string out;
        out.reserve(content.size() + lineEnd.size() + key.size() + 1 + encoded.size());
        out.append(content.substr(0, at));
        out.append(lineEnd).append(key).append("=").append(encoded);
        out.append(content.substr(at));
        return out;
    };

    bool inSection = false;
    std::size_t insertAt = 0;  // the end of the section's header or of its last key
    for (std::size_t at = FirstLineBegin(content); at < content.size();) {
        const Line line = ParseLine(content, at);
        at = line.next;
        if (line.kind == LineKind::Section) {
            if (inSection) return insertLine(insertAt);
            inSection = NamesEqual(line.name, section);
            insertAt = line.end;
        } else if (inSection && line.kind == LineKind::Key) {
            if (NamesEqual(line.name, key)) {
                std::string out;
                out.reserve(content.size() + encoded.size());
                out.append(content.substr(0, line.valueBegin));
                out.append(encoded);
                out.append(content.substr(line.end));
                return out;
            }
            insertAt = line.end;
        }
    }
    if (inSection) return insertLine(insertAt);

    std::string out(content);
    if (!out.empty() && out.back() != '\n') out.append(lineEnd);
    out.append("[").append(section).append("]").append(lineEnd);
    out.append(key).append("=").append(encoded).append(lineEnd);
    return out;
}

}  // namespace lanxiu
