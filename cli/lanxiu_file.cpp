// lanxiu-file: encrypts a file into a container and back, on the same logic as the file
// page, for scripts and for side-by-side measurement.
//
//   lanxiu-file encrypt INPUT OUTPUT [--replace-input]
//   lanxiu-file decrypt INPUT OUTPUT [--replace-input]
//   lanxiu-file encrypt|decrypt -o FOLDER [-r] [--existing=skip|replace|keep-both] PATH...
//   lanxiu-file --help
//
// The password is one line of standard input when that is not a terminal, otherwise it
// is asked for without echo (twice when encrypting). It is never taken from the command
// line, where other users of the machine can read it. The status texts are the file
// page's; the exit status tells the outcome (see kUsage).
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <QString>

#include "cli/charset.h"
#include "cli/password_text.h"
#include "cli/progress_line.h"
#include "cli/terminal.h"
#include "cli/texts.h"
#include "filecrypt/batch.h"
#include "filecrypt/file_flow.h"
#include "filecrypt/status_texts.h"
#include "fileio/temporary_names.h"
#include "platform/command_line.h"
#include "platform/native_files.h"
#include "platform/process_hygiene.h"
#include "runtime/secret.h"

namespace {

using lanxiu::FileOutcome;
using lanxiu::Secret;
namespace cli = lanxiu::cli;
namespace st = lanxiu::status_text;
namespace fs = std::filesystem;

// Exit statuses, one for each outcome. Scripts depend on them: new ones go at the end.
enum Exit : int {
    kSuccess = 0,
    kUsageError = 2,
    kPasswordEmpty = 3,  // or holding a zero byte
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
    kSelfTestFailed = 15,
    kPasswordTooLong = 16,
    kNameUnusable = 17,
    kPasswordUnrepresentable = 18,  // a Windows without code page 54936
    kNoSpace = 19,                  // decrypt: the restored file cannot fit where it goes
    kBatchIncomplete = 20,          // a batch: a file of it failed (each is listed)
};

constexpr std::string_view kUsage =
    "usage: lanxiu-file encrypt INPUT OUTPUT [--replace-input]\n"
    "       lanxiu-file decrypt INPUT OUTPUT [--replace-input]\n"
    "       lanxiu-file encrypt|decrypt -o FOLDER [-r] [--existing=ANSWER]\n"
    "                   [--replace-input] PATH...\n"
    "       lanxiu-file --help\n"
    "\n"
    "The password is read from standard input (one line) when that is not a terminal,\n"
    "and asked for without echo when it is. Its bytes are read in the character set of\n"
    "the locale (LC_ALL, LC_CTYPE, LANG; UTF-8 where it names none), so that the same\n"
    "characters open the same containers in every terminal and in the window. It holds\n"
    "at most 32767 characters, as the window's password box does. What the program\n"
    "prints comes in the same character set.\n"
    "OUTPUT is replaced only once it is complete. When standard error is a terminal, a\n"
    "line there shows how far the work has come.\n"
    "When OUTPUT is a symbolic link that the system lets this user follow, the file that\n"
    "it names is replaced; the link stays. A new OUTPUT gets the permissions that the\n"
    "umask allows a new file; a replaced one keeps its own, never more than those.\n"
    "--replace-input allows OUTPUT to be INPUT itself.\n"
    "\n"
    "With -o FOLDER, each PATH is encrypted (or decrypted) on its own into FOLDER under\n"
    "its own name, under the one password, several files at once. With -r, a PATH that\n"
    "is a folder has its files, at every depth, go into a copy of its tree in FOLDER.\n"
    "A name that is already taken in FOLDER, or by an earlier file of the batch, is\n"
    "never replaced unless --existing=replace says so (a file of the batch is never\n"
    "replaced): --existing=skip (the default) leaves that file out as a failure, and\n"
    "--existing=keep-both gives the new file a free name, such as \"a (2).txt\". Each\n"
    "failure is listed on standard error, its path and reason, and a summary ends the\n"
    "batch.\n"
    "Options may stand anywhere before \"--\", which ends them: a file name that begins\n"
    "with \"-\" goes after it. An unknown option is refused, and so is a word that\n"
    "begins with a dash of another kind (such as an em dash) before \"--\".\n"
    "\n"
    "Exit status: 0 success; 2 usage (a name missing or one too many, an unknown\n"
    "option); 3 empty password, or one holding a zero byte;\n"
    "4 the two passwords differ; 5 input missing (decrypt: cannot be opened); 6 input\n"
    "unreadable (a folder, a pipe, a device); 7 output is the input; 8 output cannot\n"
    "be written; 9 not a container; 10 wrong password; 11 container damaged; 12 written\n"
    "under other inner keys; 13 out of memory; 14 the password cannot be read;\n"
    "15 the cryptographic library failed its self-test; 16 the password is longer than\n"
    "32767 characters; 17 a file name that the system cannot take as it is; 18 the\n"
    "password holds a character that this system cannot convert to GB18030; 19 not\n"
    "enough free space for the restored file where it goes (nothing is written);\n"
    "20 a file of a batch failed (the password's refusals keep their own statuses).\n";

// Prints text on a line of its own in the terminal's character set: on standard output
// for a success, on standard error otherwise.
int Report(const cli::Terminal& terminal, std::string_view text, int status) {
    std::FILE* stream = status == kSuccess ? stdout : stderr;
    terminal.Print(stream, text);
    terminal.Print(stream, "\n");
    return status;
}

int ExitStatus(FileOutcome outcome) {
    switch (outcome) {
        case FileOutcome::Done:
            return kSuccess;
        case FileOutcome::InputMissing:
        case FileOutcome::OpenFailed:
            return kInputMissing;
        case FileOutcome::InputUnreadable:
            return kInputUnreadable;
        case FileOutcome::OutputIsInput:
            return kOutputIsInput;
        case FileOutcome::OutputFailed:
            return kOutputFailed;
        case FileOutcome::NoSpace:
            return kNoSpace;
        case FileOutcome::NotContainer:
            return kNotContainer;
        case FileOutcome::WrongPassword:
            return kWrongPassword;
        case FileOutcome::Tampered:
            return kTampered;
        case FileOutcome::ForeignInnerKeys:
            return kForeignInnerKeys;
        case FileOutcome::OutOfMemory:
            return kOutOfMemory;
        case FileOutcome::SelfTestFailed:
            return kSelfTestFailed;
        case FileOutcome::NameUnusable:
            return kNameUnusable;
        case FileOutcome::NameTaken:  // a batch's alone
        case FileOutcome::Cancelled:
            // Asked of no work here: SIGINT ends lanxiu-file, and its temporary files with it.
            break;
    }
    return kOutputFailed;
}

// Whether a word begins with a dash other than "-" (hyphens, dashes, minus signs,
// full-width forms): an option typed with the wrong key, or "--" turned into an em dash
// by a word processor, which must not become a file name. Compared in UTF-8 and in the
// terminal's character set; on Windows on the word's own characters.
bool BeginsWithOtherDash(std::string_view word, const fs::path& asPath,
                         std::string_view codeset) {
    static constexpr char16_t kDashes[] = {u'\u2010', u'\u2011', u'\u2012', u'\u2013',
                                           u'\u2014', u'\u2015', u'\u2212', u'\u2E3A',
                                           u'\u2E3B', u'\uFE58', u'\uFE63', u'\uFF0D'};
    // Where a path is UTF-16 (Windows), its first character is compared; where it is the
    // bytes that the system handed over, the word's bytes are.
    if constexpr (sizeof(fs::path::value_type) == sizeof(char16_t)) {
        const auto& name = asPath.native();
        return !name.empty() &&
               std::find(std::begin(kDashes), std::end(kDashes),
                         static_cast<char16_t>(name[0])) != std::end(kDashes);
    } else {
        for (const char16_t dash : kDashes) {
            const std::string utf8 = QString(QChar(dash)).toStdString();
            if (word.starts_with(utf8)) return true;
            // A character that the set lacks comes back as "?", which starts many a name.
            const std::string local = cli::TerminalBytes(utf8, codeset);
            if (local.find('?') == std::string::npos && !local.empty() && word.starts_with(local))
                return true;
        }
        return false;
    }
}

struct Command {
    bool encrypt = false;
    bool replaceInput = false;
    fs::path input;
    fs::path output;
    // A batch: the files and folders into outputFolder.
    bool batch = false;
    bool recurse = false;
    lanxiu::TakenName taken = lanxiu::TakenName::Skip;
    fs::path outputFolder;
    std::vector<fs::path> inputs;
};

enum class Request { Run, Help, Refused };

struct ParsedCommand {
    Request request = Request::Refused;
    Command command;  // filled in for Run
};

// What the arguments ask for. An option may stand
// anywhere before "--", which ends them; every word that starts with "-" before it is an
// option and never a file name, so that a misplaced or mistyped option cannot become
// the name of the output. A lone "-" is a name.
ParsedCommand ParseCommand(int argc, char** argv, std::string_view codeset) {
    Command command;
    const std::vector<fs::path> paths = lanxiu::CommandLinePaths(argc, argv);
    std::vector<int> positional;
    bool options = true;
    bool help = false;
    bool batchOption = false;  // -r or --existing, which only a batch takes
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (options && BeginsWithOtherDash(argument, paths[static_cast<std::size_t>(i - 1)], codeset)) {
            return {Request::Refused, {}};
        } else if (!options || argument.size() < 2 || argument[0] != '-') {
            positional.push_back(i);
        } else if (argument == "--") {
            options = false;
        } else if (argument == "--replace-input") {
            command.replaceInput = true;
        } else if (argument == "--help" || argument == "-h") {
            help = true;
        } else if (argument == "-o") {
            // The next word is the folder, whatever it begins with; once only.
            if (command.batch || i + 1 >= argc) return {Request::Refused, {}};
            command.batch = true;
            ++i;
            command.outputFolder = paths[static_cast<std::size_t>(i - 1)];
        } else if (argument == "-r") {
            command.recurse = batchOption = true;
        } else if (argument == "--existing=skip") {
            command.taken = lanxiu::TakenName::Skip;
            batchOption = true;
        } else if (argument == "--existing=replace") {
            command.taken = lanxiu::TakenName::Replace;
            batchOption = true;
        } else if (argument == "--existing=keep-both") {
            command.taken = lanxiu::TakenName::KeepBoth;
            batchOption = true;
        } else {
            return {Request::Refused, {}};
        }
    }
    if (help) return {Request::Help, {}};
    if (positional.empty()) return {Request::Refused, {}};
    const std::string_view verb = argv[positional[0]];
    if (verb != "encrypt" && verb != "decrypt") return {Request::Refused, {}};
    command.encrypt = verb == "encrypt";
    if (command.batch) {
        if (positional.size() < 2) return {Request::Refused, {}};
        for (std::size_t k = 1; k < positional.size(); ++k)
            command.inputs.push_back(paths[static_cast<std::size_t>(positional[k] - 1)]);
        return {Request::Run, command};
    }
    if (batchOption || positional.size() != 3) return {Request::Refused, {}};
    command.input = paths[static_cast<std::size_t>(positional[1] - 1)];
    command.output = paths[static_cast<std::size_t>(positional[2] - 1)];
    return {Request::Run, command};
}

// The password's key bytes into password, or the exit status that refuses it.
int ReadPassword(cli::Terminal& terminal, bool encrypt, Secret& password) {
    Secret typed;
    Secret confirmed;
    const bool interactive = terminal.Interactive();
    const auto refuse = [&](std::string_view encryptText, std::string_view decryptText,
                            int status) {
        return Report(terminal, encrypt ? encryptText : decryptText, status);
    };
    const auto readLine = [&](std::string_view question, Secret& line) {
        switch (terminal.ReadPassword(question, cli::kLongestPasswordLine, line)) {
            case cli::LineRead::Ok:
                return static_cast<int>(kSuccess);
            case cli::LineRead::TooLong:
                return refuse(cli::kEncryptPasswordTooLong, cli::kDecryptPasswordTooLong,
                              kPasswordTooLong);
            case cli::LineRead::Failed:
                break;
        }
        return Report(terminal, cli::kPasswordUnreadable, kPasswordUnreadable);
    };
    if (const int status = readLine("密码：", typed); status != kSuccess) return status;
    if (encrypt && interactive) {
        if (const int status = readLine("确认密码：", confirmed); status != kSuccess) return status;
    }
    // Only the bytes before a zero byte would count.
    if (typed.view().find('\0') != std::string_view::npos) {
        return refuse(cli::kEncryptPasswordHoldsZero, cli::kDecryptPasswordHoldsZero,
                      kPasswordEmpty);
    }
    switch (cli::PasswordFromTerminal(typed, terminal.Codeset(), password)) {
        case cli::PasswordLine::Ok:
            break;
        case cli::PasswordLine::TooLong:
            return refuse(cli::kEncryptPasswordTooLong, cli::kDecryptPasswordTooLong,
                          kPasswordTooLong);
        case cli::PasswordLine::Unrepresentable:
            return refuse(st::kEncryptPasswordUnrepresentable, st::kDecryptPasswordUnrepresentable,
                          kPasswordUnrepresentable);
    }
    if (encrypt) {
        // The file page's order: an empty password first, then differing entries.
        if (password.empty()) return Report(terminal, st::kEncryptPasswordEmpty, kPasswordEmpty);
        if (interactive && !(typed == confirmed)) {
            return Report(terminal, st::kEncryptPasswordsDiffer, kPasswordsDiffer);
        }
    }
    return kSuccess;
}

// Every file of the batch under the one password: the failures on standard error, each
// with its path and reason, then the summary.
int RunBatch(cli::Terminal& terminal, const Command& command, const Secret& password) {
    lanxiu::BatchRequest request;
    request.direction =
        command.encrypt ? lanxiu::BatchDirection::Encrypt : lanxiu::BatchDirection::Decrypt;
    request.inputs = command.inputs;
    request.outputFolder = command.outputFolder;
    request.recurse = command.recurse;
    request.rule = command.replaceInput ? lanxiu::OutputRule::MayReplaceInput
                                        : lanxiu::OutputRule::RefuseInput;
    lanxiu::BatchResult result;
    {
        lanxiu::WorkProgress progress;
        std::optional<cli::ProgressLine> line;
        if (terminal.ShowsProgress())
            line.emplace(terminal, stderr,
                         command.encrypt ? st::kEncryptWorking : st::kDecryptWorking, progress);
        result = lanxiu::RunBatch(lanxiu::PlanBatch(request), password.text(), command.taken,
                                  &progress);
    }
    for (const lanxiu::BatchFileResult& file : result.files) {
        if (file.outcome == FileOutcome::Done) continue;
        const std::string_view reason =
            command.encrypt ? st::EncryptText(file.outcome) : st::DecryptText(file.outcome);
        terminal.Print(stderr, lanxiu::QtPath(file.input).toStdString() + ": ");
        terminal.Print(stderr, reason);
        terminal.Print(stderr, "\n");
    }
    const bool whole = result.failed == 0 && result.undone == 0;
    return Report(terminal,
                  st::BatchSummaryText(command.encrypt, result.done, result.failed, result.undone),
                  whole ? kSuccess : kBatchIncomplete);
}

int Run(cli::Terminal& terminal, const Command& command) {
    Secret password;
    if (const int refused = ReadPassword(terminal, command.encrypt, password);
        refused != kSuccess) {
        return refused;
    }
    if (command.batch) return RunBatch(terminal, command, password);
    const lanxiu::OutputRule rule = command.replaceInput ? lanxiu::OutputRule::MayReplaceInput
                                                         : lanxiu::OutputRule::RefuseInput;
    // Empty when a file name cannot be used.
    std::optional<FileOutcome> outcome;
    {
        // A person at the terminal sees how far the work has come; a script's log gets
        // the outcome alone. The line ends before the outcome is printed.
        lanxiu::WorkProgress progress;
        std::optional<cli::ProgressLine> line;
        if (terminal.ShowsProgress())
            line.emplace(terminal, stderr,
                         command.encrypt ? st::kEncryptWorking : st::kDecryptWorking, progress);
        try {
            outcome = command.encrypt ? lanxiu::EncryptToContainer(command.input, command.output,
                                                                   password.text(), rule, &progress)
                                      : lanxiu::DecryptContainer(command.input, command.output,
                                                                 password.text(), rule, &progress);
        } catch (const std::system_error& error) {
            // A path converted for a function that takes another form of name.
            if (error.code() != std::errc::illegal_byte_sequence) throw;
        } catch (const std::range_error&) {
        }
    }
    if (!outcome) {
        return Report(terminal,
                      command.encrypt ? st::kEncryptNameUnusable : st::kDecryptNameUnusable,
                      kNameUnusable);
    }
    return Report(terminal,
                  command.encrypt ? st::EncryptText(*outcome) : st::DecryptText(*outcome),
                  ExitStatus(*outcome));
}

}  // namespace

int main(int argc, char** argv) {
    // First of all: from here on the process holds the password and the plain content.
    lanxiu::DisableCoreDumps();
    // A reader of the outcome that went away (`| head`, a closed terminal) must not
    // change the outcome: a write to it fails, and the exit status stays the work's.
    lanxiu::KeepRunningWhenOutputCloses();
    // Where the file system has no unnamed files, the restored file is written under a
    // temporary name: Ctrl+C, a closed terminal or kill must not leave it behind.
    lanxiu::RemoveTemporaryNamesAtEnd();

    const std::unique_ptr<cli::Terminal> terminal = cli::OpenTerminal();
    const auto [request, command] = ParseCommand(argc, argv, terminal->Codeset());
    if (request != Request::Run) {
        terminal->Print(request == Request::Help ? stdout : stderr, kUsage);
        return request == Request::Help ? kSuccess : kUsageError;
    }
    try {
        return Run(*terminal, command);
    } catch (const std::bad_alloc&) {
        return Report(*terminal,
                      command.encrypt ? st::kEncryptOutOfMemory : st::kDecryptOutOfMemory,
                      kOutOfMemory);
    }
}
