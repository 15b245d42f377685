// The terminal on Windows: the console's input mode for the echo, the console's own
// UTF-16 read for a typed line, ReadFile for a piped one, and the console's input code
// page for the character set of piped bytes.
#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <io.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>

#include "cli/terminal.h"

namespace lanxiu::cli {
namespace {

HANDLE StandardInput() { return ::GetStdHandle(STD_INPUT_HANDLE); }
HANDLE StandardError() { return ::GetStdHandle(STD_ERROR_HANDLE); }

bool IsConsole(HANDLE handle) {
    DWORD mode = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode);
}

// The console's input mode from before echo went off, put back by Ctrl+C, Ctrl+Break or
// the console being closed while the password is typed: the console keeps its modes
// after the program ends, and a prompt without echo looks broken.
std::atomic<DWORD> savedMode{0};
std::atomic<bool> echoOff{false};

void RestoreEcho() {
    if (echoOff.exchange(false)) ::SetConsoleMode(StandardInput(), savedMode.load());
}

BOOL WINAPI OnConsoleControl(DWORD) {
    RestoreEcho();
    // Not handled: the next handler, in the end the system's own, ends the program.
    return FALSE;
}

// Echo off for as long as it lives. The line stays cooked (ENABLE_LINE_INPUT): the
// console still offers editing keys and hands the line over on Enter.
class QuietInput {
public:
    QuietInput() {
        DWORD mode = 0;
        if (!::GetConsoleMode(StandardInput(), &mode)) return;
        savedMode = mode;
        handlerInstalled_ = ::SetConsoleCtrlHandler(OnConsoleControl, TRUE) != FALSE;
        echoOff = ::SetConsoleMode(StandardInput(),
                                   (mode & ~DWORD{ENABLE_ECHO_INPUT}) | ENABLE_LINE_INPUT) != FALSE;
    }
    ~QuietInput() {
        RestoreEcho();
        if (handlerInstalled_) ::SetConsoleCtrlHandler(OnConsoleControl, FALSE);
    }
    QuietInput(const QuietInput&) = delete;
    QuietInput& operator=(const QuietInput&) = delete;

private:
    bool handlerInstalled_ = false;
};

// Appends the UTF-8 form of one code point.
void AppendUtf8(char32_t code, Secret& line) {
    char bytes[4];
    std::size_t n;
    if (code < 0x80) {
        bytes[0] = static_cast<char>(code);
        n = 1;
    } else if (code < 0x800) {
        bytes[0] = static_cast<char>(0xC0 | (code >> 6));
        bytes[1] = static_cast<char>(0x80 | (code & 0x3F));
        n = 2;
    } else if (code < 0x10000) {
        bytes[0] = static_cast<char>(0xE0 | (code >> 12));
        bytes[1] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        bytes[2] = static_cast<char>(0x80 | (code & 0x3F));
        n = 3;
    } else {
        bytes[0] = static_cast<char>(0xF0 | (code >> 18));
        bytes[1] = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        bytes[2] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        bytes[3] = static_cast<char>(0x80 | (code & 0x3F));
        n = 4;
    }
    line.Append(std::string_view(bytes, n));
    SecureZeroMemory(bytes, sizeof bytes);
}

// The line end and the bound, shared by both readers: a '\r' before the '\n' goes, and
// one byte more than the bound is let in for it.
class LineBuilder {
public:
    LineBuilder(std::size_t maxBytes, Secret& line) : maxBytes_(maxBytes), line_(line) {
        line_.Wipe();
        line_.Reserve(256);
    }
    // False once the line is over the bound.
    bool Fits() const { return line_.size() <= maxBytes_ + 1; }
    LineRead Finish() {
        if (!line_.empty() && line_.view().back() == '\r') line_.Resize(line_.size() - 1);
        if (line_.size() > maxBytes_) return Fail(LineRead::TooLong);
        return LineRead::Ok;
    }
    LineRead Fail(LineRead why) {
        line_.Wipe();
        return why;
    }
    Secret& line() { return line_; }

private:
    std::size_t maxBytes_;
    Secret& line_;
};

// A piped or redirected line, one byte at a time straight from the handle: a buffered
// reader would take in the password and what follows it, and keep it after the program
// has no more use for it.
LineRead ReadBytesLine(HANDLE input, std::size_t maxBytes, Secret& line) {
    LineBuilder builder(maxBytes, line);
    for (;;) {
        char c = 0;
        DWORD got = 0;
        if (!::ReadFile(input, &c, 1, &got, nullptr)) {
            // The writer of a pipe has gone: the input ends here.
            if (::GetLastError() == ERROR_BROKEN_PIPE) break;
            return builder.Fail(LineRead::Failed);
        }
        if (got == 0 || c == '\n') break;
        line.PushBack(c);
        if (!builder.Fits()) return builder.Fail(LineRead::TooLong);
    }
    return builder.Finish();
}

// The rest of a typed line that went past the bound. The console hands over a whole line
// once Enter is pressed and keeps what was not read for the next read, where it would
// pass for the next line; emptying the input buffer does not reach it.
void DiscardRestOfLine(HANDLE input) {
    wchar_t unit = 0;
    DWORD got = 0;
    while (::ReadConsoleW(input, &unit, 1, &got, nullptr) && got == 1 && unit != L'\n') {
    }
    unit = 0;
}

// A line typed at the console, read as UTF-16 and kept as UTF-8. The console's byte
// read would convert it to the input code page first, and every character that the
// code page lacks would arrive as the same "?", so that different passwords gave the
// same key. One unit at a time, so that nothing after the line end is taken.
LineRead ReadConsoleLine(HANDLE input, std::size_t maxBytes, Secret& line) {
    LineBuilder builder(maxBytes, line);
    char16_t high = 0;  // a high surrogate waiting for its partner
    for (;;) {
        wchar_t unit = 0;
        DWORD got = 0;
        if (!::ReadConsoleW(input, &unit, 1, &got, nullptr)) return builder.Fail(LineRead::Failed);
        // Nothing read: Ctrl+C or Ctrl+Break interrupted the read.
        if (got == 0) return builder.Fail(LineRead::Failed);
        const auto u = static_cast<char16_t>(unit);
        unit = 0;
        if (u == u'\n') break;
        if (high != 0) {
            if (u >= 0xDC00 && u <= 0xDFFF) {
                AppendUtf8(0x10000 + ((char32_t{high} - 0xD800) << 10) + (u - 0xDC00), line);
                high = 0;
                if (!builder.Fits()) break;
                continue;
            }
            // A high surrogate without its partner is no character.
            AppendUtf8(0xFFFD, line);
            high = 0;
        }
        if (u >= 0xD800 && u <= 0xDBFF) {
            high = u;
            continue;
        }
        AppendUtf8(u >= 0xDC00 && u <= 0xDFFF ? char32_t{0xFFFD} : char32_t{u}, line);
        if (!builder.Fits()) break;
    }
    if (!builder.Fits()) {
        DiscardRestOfLine(input);
        return builder.Fail(LineRead::TooLong);
    }
    if (high != 0) AppendUtf8(0xFFFD, line);
    return builder.Finish();
}

// The name of a Windows code page as the password's decoder knows it.
std::string CodePageName(UINT codePage) {
    switch (codePage) {
        case CP_UTF8:
            return "UTF-8";
        case 54936:
            return "GB18030";
        case 936:
            return "GBK";
        default:
            break;
    }
    // The ANSI pages of the Windows family go by "windows-NNNN"; the others by "cpNNN".
    if ((codePage >= 1250 && codePage <= 1258) || codePage == 874)
        return "windows-" + std::to_string(codePage);
    return "cp" + std::to_string(codePage);
}

// A UTF-8 text on the console: as UTF-16, whatever its output code page.
void WriteToConsole(HANDLE console, std::string_view utf8) {
    const int units =
        ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    if (units <= 0) return;
    std::wstring wide(static_cast<std::size_t>(units), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(),
                          units);
    DWORD written = 0;
    ::WriteConsoleW(console, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
}

class WindowsTerminal final : public Terminal {
public:
    bool Interactive() const override { return IsConsole(StandardInput()); }
    bool ShowsProgress() const override { return IsConsole(StandardError()); }

    // A typed line arrives as UTF-8 (see ReadConsoleLine). Piped bytes are taken to be in
    // the console's input code page, which is what `type` and `echo` give; a program
    // without a console is given the ANSI code page, the default of Windows programs.
    std::string Codeset() const override {
        if (Interactive()) return "UTF-8";
        const UINT console = ::GetConsoleCP();
        return CodePageName(console != 0 ? console : ::GetACP());
    }

    // On a console as UTF-16 (WriteToConsole), which shows in every code page: UTF-8
    // bytes written to it would be read in its code page (936 on a Chinese Windows) and
    // show as other characters. Redirected, the bytes are UTF-8.
    void Print(std::FILE* stream, std::string_view text) const override {
        const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stream)));
        if (IsConsole(handle)) {
            std::fflush(stream);
            WriteToConsole(handle, text);
            return;
        }
        std::fwrite(text.data(), 1, text.size(), stream);
    }

    LineRead ReadPassword(std::string_view question, std::size_t maxBytes, Secret& line) override {
        const HANDLE input = StandardInput();
        if (!Interactive()) return ReadBytesLine(input, maxBytes, line);
        const HANDLE error = StandardError();
        // Echo goes off before the question appears, so that nothing typed at once shows.
        const QuietInput quiet;
        if (IsConsole(error)) {
            WriteToConsole(error, question);
        } else {
            std::fwrite(question.data(), 1, question.size(), stderr);
            std::fflush(stderr);
        }
        const LineRead read = ReadConsoleLine(input, maxBytes, line);
        // What was typed after the over-long line must not reach the shell as a command.
        if (read == LineRead::TooLong) ::FlushConsoleInputBuffer(input);
        // Without echo the Enter key did not move to the next line.
        if (IsConsole(error)) WriteToConsole(error, "\r\n");
        return read;
    }
};

}  // namespace

std::unique_ptr<Terminal> OpenTerminal() { return std::make_unique<WindowsTerminal>(); }

}  // namespace lanxiu::cli
