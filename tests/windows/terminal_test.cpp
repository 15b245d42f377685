// lanxiu-file's terminal on Windows: a piped password line, read up to its end and no
// further; and, in a console (CTest runs those cases under a pseudo-terminal), a typed
// line read as UTF-8 with echo off, the console's mode put back after the line and after
// Ctrl+C.
#define NOMINMAX
#include "cli/terminal.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace lanxiu::cli {
namespace {

// Standard input replaced for as long as it lives.
class InputFrom {
public:
    explicit InputFrom(HANDLE input) : saved_(::GetStdHandle(STD_INPUT_HANDLE)) {
        ::SetStdHandle(STD_INPUT_HANDLE, input);
    }
    ~InputFrom() { ::SetStdHandle(STD_INPUT_HANDLE, saved_); }

private:
    HANDLE saved_;
};

TEST(WindowsTerminal, APipedLineIsReadToItsEndAndNoFurther) {
    const struct {
        const char* name;
        std::string input;
        std::size_t maxBytes;
        LineRead result;
        std::string line;
        std::string left;  // what the pipe still holds afterwards
    } cases[] = {
        {"CRLF", "pass word\r\nnext line", 64, LineRead::Ok, "pass word", "next line"},
        {"LF, Chinese bytes", "\xC3\xDC\xC2\xEB\nnext", 64, LineRead::Ok, "\xC3\xDC\xC2\xEB",
         "next"},
        {"no line end", "abc", 64, LineRead::Ok, "abc", ""},
        {"empty input", "", 64, LineRead::Ok, "", ""},
        {"at the bound, CR let in", "abc\r\nx", 3, LineRead::Ok, "abc", "x"},
        {"over the bound", "abcd\nx", 3, LineRead::TooLong, "", "x"},
        {"reading stops past the bound", "abcdefgh\nx", 3, LineRead::TooLong, "", "fgh\nx"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HANDLE read = nullptr, write = nullptr;
        ASSERT_TRUE(::CreatePipe(&read, &write, nullptr, 4096));
        DWORD written = 0;
        if (!c.input.empty()) {
            ASSERT_TRUE(::WriteFile(write, c.input.data(), static_cast<DWORD>(c.input.size()),
                                    &written, nullptr));
        }
        ::CloseHandle(write);

        Secret line("left over");
        LineRead result;
        {
            const InputFrom pipe(read);
            const std::unique_ptr<Terminal> terminal = OpenTerminal();
            EXPECT_FALSE(terminal->Interactive());
            EXPECT_FALSE(terminal->Codeset().empty());
            result = terminal->ReadPassword("question", c.maxBytes, line);
        }
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(line.view(), c.line);

        std::string left;
        char buffer[64];
        DWORD got = 0;
        while (::ReadFile(read, buffer, sizeof buffer, &got, nullptr) && got > 0)
            left.append(buffer, got);
        EXPECT_EQ(left, c.left);
        ::CloseHandle(read);
    }
}

// --- in a console ---------------------------------------------------------------------

// Puts key presses into the console's input, as if typed.
void Type(const std::wstring& keys) {
    std::vector<INPUT_RECORD> records;
    for (wchar_t key : keys) {
        for (BOOL down : {TRUE, FALSE}) {
            INPUT_RECORD r{};
            r.EventType = KEY_EVENT;
            r.Event.KeyEvent.bKeyDown = down;
            r.Event.KeyEvent.wRepeatCount = 1;
            r.Event.KeyEvent.wVirtualKeyCode = key == L'\r' ? VK_RETURN : 0;
            r.Event.KeyEvent.uChar.UnicodeChar = key;
            records.push_back(r);
        }
    }
    DWORD written = 0;
    ASSERT_TRUE(::WriteConsoleInputW(::GetStdHandle(STD_INPUT_HANDLE), records.data(),
                                     static_cast<DWORD>(records.size()), &written));
    ASSERT_EQ(written, records.size());
}

class WindowsTerminalConsole : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(::GetConsoleMode(::GetStdHandle(STD_INPUT_HANDLE), &modeBefore))
            << "standard input is no console: run these cases in one";
        ASSERT_NE(modeBefore & ENABLE_ECHO_INPUT, 0u);
        terminal = OpenTerminal();
    }
    static DWORD Mode() {
        DWORD mode = 0;
        ::GetConsoleMode(::GetStdHandle(STD_INPUT_HANDLE), &mode);
        return mode;
    }
    // Waits up to five seconds for the terminal to turn echo off; whether it did.
    static bool EchoGoesOff() {
        for (int i = 0; i < 500; ++i) {
            if ((Mode() & ENABLE_ECHO_INPUT) == 0) return true;
            ::Sleep(10);
        }
        return false;
    }

    DWORD modeBefore = 0;
    std::unique_ptr<Terminal> terminal;
};

TEST_F(WindowsTerminalConsole, ATypedLineArrivesAsUtf8AndTheModeIsPutBack) {
    EXPECT_TRUE(terminal->Interactive());
    EXPECT_EQ(terminal->Codeset(), "UTF-8");
    // The keys come once echo is off. Characters that code page 936 lacks arrive as
    // themselves, not as "?".
    std::atomic<bool> echoWentOff{false};
    std::thread typist([&] {
        echoWentOff = EchoGoesOff();
        Type(L"p\u5C9A\U0001F600\u00E9x\r");
    });
    Secret line;
    const LineRead read = terminal->ReadPassword("\xE5\xAF\x86\xE7\xA0\x81\xEF\xBC\x9A", 64, line);
    typist.join();
    EXPECT_TRUE(echoWentOff);
    ASSERT_EQ(read, LineRead::Ok);
    EXPECT_EQ(line.view(), "p\xE5\xB2\x9A\xF0\x9F\x98\x80\xC3\xA9x");
    EXPECT_EQ(Mode(), modeBefore);
}

TEST_F(WindowsTerminalConsole, WhatIsTypedPastTheBoundIsThrownAway) {
    Type(L"abcdefgh\r");
    Secret line;
    EXPECT_EQ(terminal->ReadPassword("?", 3, line), LineRead::TooLong);
    EXPECT_TRUE(line.empty());
    EXPECT_EQ(Mode(), modeBefore);
    // The rest of the long line must not be read as the next line.
    Type(L"ok\r");
    ASSERT_EQ(terminal->ReadPassword("?", 3, line), LineRead::Ok);
    EXPECT_EQ(line.view(), "ok");
}

std::atomic<bool> ctrlCSeen{false};
std::atomic<DWORD> modeAtCtrlC{0};

// Registered before the terminal's own handler, so called after it: it records the mode
// that the terminal's handler left and keeps the test program alive.
BOOL WINAPI KeepRunning(DWORD event) {
    if (event != CTRL_C_EVENT) return FALSE;
    DWORD mode = 0;
    ::GetConsoleMode(::GetStdHandle(STD_INPUT_HANDLE), &mode);
    modeAtCtrlC = mode;
    ctrlCSeen = true;
    return TRUE;
}

TEST_F(WindowsTerminalConsole, CtrlCPutsTheEchoBackBeforeTheProgramEnds) {
    ASSERT_TRUE(::SetConsoleCtrlHandler(KeepRunning, TRUE));
    std::atomic<bool> echoWentOff{false};
    std::thread presser([&] {
        // Once echo is off, the user gives up.
        echoWentOff = EchoGoesOff();
        ::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
        for (int i = 0; i < 500 && !ctrlCSeen; ++i) ::Sleep(10);
        // Should the read go on after Ctrl+C, a line ends it.
        Type(L"\r");
    });
    Secret line;
    (void)terminal->ReadPassword("?", 64, line);
    presser.join();
    ::SetConsoleCtrlHandler(KeepRunning, FALSE);
    EXPECT_TRUE(echoWentOff);
    ASSERT_TRUE(ctrlCSeen);
    EXPECT_NE(modeAtCtrlC & ENABLE_ECHO_INPUT, 0u);
    EXPECT_EQ(modeAtCtrlC.load(), modeBefore);
    EXPECT_EQ(Mode(), modeBefore);
}

}  // namespace
}  // namespace lanxiu::cli
