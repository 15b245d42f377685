#pragma once
// What lanxiu-file needs of the terminal it runs in: whether a person is typing, the
// character set of what arrives, and a password line read without echo. Each platform
// has its own implementation (posix_terminal.cpp, windows_terminal.cpp).
#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "runtime/secret.h"

namespace lanxiu::cli {

enum class LineRead { Ok, TooLong, Failed };

class Terminal {
public:
    virtual ~Terminal() = default;

    // Whether the password is typed at a terminal (asked for without echo, twice to
    // encrypt) rather than piped in.
    virtual bool Interactive() const = 0;

    // Whether a person watches the messages, who is told that slow work is under way.
    virtual bool ShowsProgress() const = 0;

    // The character set of the typed or piped bytes, as the user's locale names it;
    // empty when it names none.
    virtual std::string Codeset() const = 0;

    // Writes text (UTF-8, as the program's texts are) to stream so that this terminal
    // shows it. Everything that the program prints goes through it.
    virtual void Print(std::FILE* stream, std::string_view text) const = 0;

    // Reads one line into line, without its line ending, asking question first with
    // echo off when Interactive(). Reads nothing past the line's end, so that no copy
    // of the password waits in a buffer, and no more than maxBytes bytes of it (TooLong
    // then). Failed when the input cannot be read.
    virtual LineRead ReadPassword(std::string_view question, std::size_t maxBytes,
                                  Secret& line) = 0;
};

// The terminal of this process: its standard input and standard error.
std::unique_ptr<Terminal> OpenTerminal();

}  // namespace lanxiu::cli
