// lanxiu-file: encrypts a file into a container and back, on the same logic as the file
// page, for scripts and for side-by-side measurement.
//
//   lanxiu-file encrypt INPUT OUTPUT [--replace-input]
//   lanxiu-file decrypt INPUT OUTPUT [--replace-input]
//
// The password is one line of standard input when that is not a terminal, otherwise it
// is asked for without echo (twice when encrypting). It is never taken from the command
// line, where other users of the machine can read it. The status texts are the file
// page's; the exit status tells the outcome (see kUsage).
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <QString>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "filecrypt/container.h"
#include "filecrypt/file_io.h"
#include "filecrypt/status_texts.h"
#include "platform/text.h"
#include "runtime/data_protection.h"

namespace {

using lanxiu::ByteBuffer;
using lanxiu::ContainerStatus;
using lanxiu::Text;
namespace st = lanxiu::status_text;
namespace fs = std::filesystem;

// Exit statuses, one for each outcome.
enum Exit : int {
    kSuccess = 0,
    kUsageError = 2,
    kPasswordEmpty = 3,
    kPasswordsDiffer = 4,
    kInputMissing = 5,  // encrypt: no such file; decrypt: the container cannot be opened
    kInputUnreadable = 6,
    kOutputIsInput = 7,
    kOutputFailed = 8,  // the container or the restored file could not be written
    kNotContainer = 9,
    kWrongPassword = 10,
    kTampered = 11,
    kForeignInnerKeys = 12,
    kOutOfMemory = 13,
    kPasswordUnreadable = 14,
};

constexpr std::string_view kUsage =
    "usage: lanxiu-file encrypt INPUT OUTPUT [--replace-input]\n"
    "       lanxiu-file decrypt INPUT OUTPUT [--replace-input]\n"
    "\n"
    "The password is read from standard input (one line) when that is not a terminal,\n"
    "and asked for without echo when it is. OUTPUT is replaced only once it is complete.\n"
    "--replace-input allows OUTPUT to be INPUT itself.\n"
    "\n"
    "Exit status: 0 success; 2 usage; 3 empty password; 4 the two passwords differ;\n"
    "5 input missing (decrypt: cannot be opened); 6 input unreadable; 7 output is the\n"
    "input; 8 output cannot be written; 9 not a container; 10 wrong password;\n"
    "11 container damaged; 12 written under other inner keys; 13 out of memory;\n"
    "14 the password cannot be read.\n";

// A string that is wiped when it goes: passwords pass through these, read straight
// into them so that no copy lingers.
struct SecretText {
    std::string bytes;
    SecretText() = default;
    SecretText(const SecretText&) = delete;
    SecretText& operator=(const SecretText&) = delete;
    ~SecretText() { lanxiu::ClearSecret(bytes); }
};

int Report(std::string_view text, int status) {
    std::FILE* stream = status == kSuccess ? stdout : stderr;
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fputc('\n', stream);
    return status;
}

// --------------------------------------------------------------------------- password

termios g_saved_terminal;
bool g_echo_off = false;

void RestoreEcho() {
    if (g_echo_off) {
        ::tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_terminal);
        g_echo_off = false;
    }
}

void OnInterrupt(int signal_number) {
    RestoreEcho();
    ::signal(signal_number, SIG_DFL);
    ::raise(signal_number);
}

// One line from standard input into line, without its line ending; false when reading
// fails before anything was read.
bool ReadLine(std::string& line) {
    line.reserve(256);  // typed passwords fit, so the string does not move its bytes
    int c;
    while ((c = std::getchar()) != EOF && c != '\n') line.push_back(static_cast<char>(c));
    if (c == EOF && line.empty() && std::ferror(stdin)) return false;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

bool Prompt(const char* question, std::string& line) {
    // Echo goes off before the question appears, so that nothing typed at once shows.
    termios quiet{};
    if (::tcgetattr(STDIN_FILENO, &g_saved_terminal) == 0) {
        quiet = g_saved_terminal;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        quiet.c_lflag |= ECHONL;
        ::signal(SIGINT, OnInterrupt);
        ::signal(SIGTERM, OnInterrupt);
        g_echo_off = ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet) == 0;
    }
    std::fputs(question, stderr);
    std::fflush(stderr);
    const bool read = ReadLine(line);
    RestoreEcho();
    return read;
}

// The password as the file page would hold it: the typed characters in GBK (GB18030).
void ToPasswordText(const std::string& typed, std::string& password) {
    QString characters = QString::fromLocal8Bit(typed.data(), static_cast<qsizetype>(typed.size()));
    std::string encoded = lanxiu::EncodeGbk(characters);
    password.assign(encoded);
    lanxiu::ClearSecret(encoded);
    characters.fill(QChar(0));
}

// -------------------------------------------------------------------------- file I/O

QString QtPath(const fs::path& path) { return QString::fromStdU16String(path.u16string()); }

bool SameFile(const fs::path& a, const fs::path& b) {
    std::error_code error;
    return fs::equivalent(a, b, error);
}

// ---------------------------------------------------------------------------- commands

int Encrypt(const fs::path& input, const fs::path& output, const Text& password,
            bool replace_input) {
    if (!fs::is_regular_file(input)) return Report(st::kEncryptInputMissing, kInputMissing);
    if (!replace_input && SameFile(input, output)) {
        return Report(st::kEncryptOutputIsInput, kOutputIsInput);
    }
    try {
        ByteBuffer content;
        switch (lanxiu::ReadWholeFile(QtPath(input), lanxiu::kPayloadOverhead, content)) {
            case lanxiu::ReadOutcome::Unreadable:
                return Report(st::kEncryptInputUnreadable, kInputUnreadable);
            case lanxiu::ReadOutcome::OutOfMemory:
                return Report(st::kEncryptOutOfMemory, kOutOfMemory);
            case lanxiu::ReadOutcome::Ok:
                break;
        }
        if (!lanxiu::WriteContainer(output, password, std::move(content))) {
            return Report(st::kEncryptCreateFailed, kOutputFailed);
        }
    } catch (const std::bad_alloc&) {
        return Report(st::kEncryptOutOfMemory, kOutOfMemory);
    }
    return Report(st::kEncryptDone, kSuccess);
}

int Decrypt(const fs::path& input, const fs::path& output, const Text& password,
            bool replace_input) {
    if (!replace_input && SameFile(input, output)) {
        return Report(st::kDecryptOutputIsInput, kOutputIsInput);
    }
    try {
        lanxiu::ContainerRead read = lanxiu::ReadContainer(input, password);
        switch (read.status) {
            case ContainerStatus::Ok:
                break;
            case ContainerStatus::OpenFailed:
                return Report(st::kDecryptOpenFailed, kInputMissing);
            case ContainerStatus::NotContainer:
                return Report(st::kDecryptNotContainer, kNotContainer);
            case ContainerStatus::WrongPassword:
                return Report(st::kDecryptWrongPassword, kWrongPassword);
            case ContainerStatus::Tampered:
                return Report(st::kDecryptTampered, kTampered);
        }
        std::optional<ByteBuffer> plain =
            lanxiu::DecipherPayload(std::move(read.payload), password);
        if (!plain) return Report(st::kDecryptForeignInnerKeys, kForeignInnerKeys);
        if (!lanxiu::WriteWholeFile(QtPath(output), *plain))
            return Report(st::kDecryptWriteFailed, kOutputFailed);
    } catch (const std::bad_alloc&) {
        return Report(st::kDecryptOutOfMemory, kOutOfMemory);
    }
    return Report(st::kDecryptDone, kSuccess);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string_view> args(argv + 1, argv + argc);
    bool replace_input = false;
    std::erase_if(args, [&](std::string_view arg) {
        if (arg != "--replace-input") return false;
        replace_input = true;
        return true;
    });
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::fwrite(kUsage.data(), 1, kUsage.size(), stdout);
        return kSuccess;
    }
    if (args.size() != 3 || (args[0] != "encrypt" && args[0] != "decrypt")) {
        std::fwrite(kUsage.data(), 1, kUsage.size(), stderr);
        return kUsageError;
    }
    const bool encrypt = args[0] == "encrypt";
    const fs::path input = fs::path(std::string(args[1]));
    const fs::path output = fs::path(std::string(args[2]));

    SecretText typed;
    SecretText confirmed;
    const bool interactive = ::isatty(STDIN_FILENO) == 1;
    const bool read = interactive ? Prompt("密码：", typed.bytes) &&
                                        (!encrypt || Prompt("确认密码：", confirmed.bytes))
                                  : ReadLine(typed.bytes);
    if (!read) return Report("无法读取密码", kPasswordUnreadable);
    SecretText password;
    ToPasswordText(typed.bytes, password.bytes);

    if (encrypt) {
        // The file page's order: an empty password first, then differing entries.
        if (password.bytes.empty()) return Report(st::kEncryptPasswordEmpty, kPasswordEmpty);
        if (interactive && typed.bytes != confirmed.bytes) {
            return Report(st::kEncryptPasswordsDiffer, kPasswordsDiffer);
        }
    }
    if (::isatty(STDERR_FILENO) == 1) {
        const std::string_view working = encrypt ? st::kEncryptWorking : st::kDecryptWorking;
        std::fwrite(working.data(), 1, working.size(), stderr);
        std::fputc('\n', stderr);
    }
    return encrypt ? Encrypt(input, output, password.bytes, replace_input)
                   : Decrypt(input, output, password.bytes, replace_input);
}
