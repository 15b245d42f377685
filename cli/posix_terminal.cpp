// The terminal on Linux and other POSIX systems: termios for the echo, read(2) for the
// line, nl_langinfo for the character set.
#include <langinfo.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <iterator>
#include <memory>

#include "cli/charset.h"
#include "cli/terminal.h"

namespace lanxiu::cli {
namespace {

// The terminal's settings from before echo went off, put back by a signal that ends
// the program while the password is being typed: a shell left without echo looks
// broken.
termios savedSettings;
volatile std::sig_atomic_t echoOff = 0;

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

void RestoreEcho() {
    if (echoOff) {
        ::tcsetattr(STDIN_FILENO, TCSANOW, &savedSettings);
        echoOff = 0;
    }
}

extern "C" void OnEndingSignal(int signalNumber) {
    RestoreEcho();
    ::signal(signalNumber, SIG_DFL);
    ::raise(signalNumber);
}

// Echo off, with the signals that end the program putting it back on, for as long as it
// lives.
class QuietInput {
public:
    QuietInput() {
        if (::tcgetattr(STDIN_FILENO, &savedSettings) != 0) return;
        struct sigaction action {};
        action.sa_handler = OnEndingSignal;
        sigemptyset(&action.sa_mask);
        for (std::size_t i = 0; i < std::size(kEndingSignals); ++i)
            ::sigaction(kEndingSignals[i], &action, &previous_[i]);
        installed_ = true;
        termios quiet = savedSettings;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        quiet.c_lflag |= ECHONL;  // the Enter key still moves to the next line
        echoOff = ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet) == 0;
    }
    ~QuietInput() {
        RestoreEcho();
        if (!installed_) return;
        for (std::size_t i = 0; i < std::size(kEndingSignals); ++i)
            ::sigaction(kEndingSignals[i], &previous_[i], nullptr);
    }
    QuietInput(const QuietInput&) = delete;
    QuietInput& operator=(const QuietInput&) = delete;

private:
    struct sigaction previous_[std::size(kEndingSignals)]{};
    bool installed_ = false;
};

// One byte at a time straight from the descriptor: a buffered reader would take in
// everything available, the password and what follows it, and keep it after the
// program has no more use for it.
LineRead ReadLine(std::size_t maxBytes, Secret& line) {
    line.Wipe();
    line.Reserve(256);
    for (;;) {
        char c;
        const ssize_t got = ::read(STDIN_FILENO, &c, 1);
        if (got < 0) {
            if (errno == EINTR) continue;
            line.Wipe();
            return LineRead::Failed;
        }
        if (got == 0 || c == '\n') break;
        // One byte more than the bound is kept for a '\r' before the '\n'.
        if (line.size() > maxBytes) {
            line.Wipe();
            return LineRead::TooLong;
        }
        line.PushBack(c);
    }
    if (!line.empty() && line.view().back() == '\r') line.Resize(line.size() - 1);
    if (line.size() > maxBytes) {
        line.Wipe();
        return LineRead::TooLong;
    }
    return LineRead::Ok;
}

class PosixTerminal final : public Terminal {
public:
    PosixTerminal() {
        // The user's character set, from LC_ALL, LC_CTYPE or LANG; "C" keeps ASCII.
        std::setlocale(LC_CTYPE, "");
    }

    bool Interactive() const override { return ::isatty(STDIN_FILENO) == 1; }
    bool ShowsProgress() const override { return ::isatty(STDERR_FILENO) == 1; }

    std::string Codeset() const override {
        const char* codeset = ::nl_langinfo(CODESET);
        return codeset != nullptr ? codeset : "";
    }

    // In the locale's character set: a GB18030 terminal would show UTF-8 bytes as
    // other characters ("瀵嗙爜锛" for "密码：").
    std::string Encode(std::string_view text) const { return TerminalBytes(text, Codeset()); }

    void Print(std::FILE* stream, std::string_view text) const override {
        const std::string shown = Encode(text);
        std::fwrite(shown.data(), 1, shown.size(), stream);
    }

    LineRead ReadPassword(std::string_view question, std::size_t maxBytes, Secret& line) override {
        if (!Interactive()) return ReadLine(maxBytes, line);
        const std::string shown = Encode(question);
        // Echo goes off before the question appears, so that nothing typed at once shows.
        const QuietInput quiet;
        std::fwrite(shown.data(), 1, shown.size(), stderr);
        std::fflush(stderr);
        const LineRead read = ReadLine(maxBytes, line);
        // What was typed beyond the bound must not reach the shell as a command.
        if (read == LineRead::TooLong) ::tcflush(STDIN_FILENO, TCIFLUSH);
        return read;
    }
};

}  // namespace

std::unique_ptr<Terminal> OpenTerminal() { return std::make_unique<PosixTerminal>(); }

}  // namespace lanxiu::cli
