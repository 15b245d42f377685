// lanxiu-file as a script would use it: the password on standard input, the file page's
// status texts, one exit status for each outcome. And the key bytes of a typed password
// in each terminal character set.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <QString>
#include <QStringDecoder>
#include <algorithm>
#include <chrono>
#include <cerrno>
#include <climits>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "cli/password_text.h"
#include "cli/texts.h"
#include "filecrypt/status_texts.h"
#include "platform/gb18030.h"
#include "platform/text.h"
#include "runtime/secret.h"
#include "tests/crypto_test_support.h"

namespace lanxiu {
namespace {

using test::Bytes;
using test::RandomBytes;
namespace fs = std::filesystem;
namespace st = status_text;

// Bytes written as hex, spaces ignored: "e4 b8 ad".
std::string Hex(std::string_view hex) {
    std::string bytes;
    std::string digits;
    for (char c : hex) {
        if (c == ' ') continue;
        digits.push_back(c);
        if (digits.size() == 2) {
            bytes.push_back(static_cast<char>(std::stoi(digits, nullptr, 16)));
            digits.clear();
        }
    }
    return bytes;
}

std::string Repeat(std::string_view piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out.append(piece);
    return out;
}

// The key bytes of a line typed in a terminal of codeset, or why there are none.
std::string KeyOf(std::string_view codeset, std::string_view typed) {
    const Secret line(typed);
    Secret key;
    switch (cli::PasswordFromTerminal(line, codeset, key)) {
        case cli::PasswordLine::Ok:
            return std::string(key.view());
        case cli::PasswordLine::TooLong:
            return "<too long>";
        case cli::PasswordLine::Unrepresentable:
            break;
    }
    EXPECT_TRUE(key.empty());
    return "<unrepresentable>";
}

// What the window derives from the same characters typed into its password box.
std::string WindowKey(const char* utf8) { return EncodeGbk(QString::fromUtf8(utf8)); }

TEST(TerminalPassword, KeyBytesAreThoseOfTheTypedCharacters) {
    struct Case {
        const char* name;
        const char* codeset;
        std::string typed;
        std::string key;
    };
    const std::string zhongwen = WindowKey("中文");  // D6 D0 CE C4
    const Case cases[] = {
        {"UTF-8 Chinese", "UTF-8", "中文", zhongwen},
        {"GB18030 Chinese", "GB18030", Hex("d6d0 cec4"), zhongwen},
        {"GB18030 other Chinese", "GB18030", Hex("c3dc c2eb"), WindowKey("密码")},
        {"GBK name", "GBK", Hex("d6d0 cec4"), zhongwen},
        // GBK's euro sign is the one byte 0x80; GB18030's is A2 E3, the window's key.
        {"GBK euro sign", "GBK", Hex("80 31"), WindowKey("€1")},
        {"code page 936 euro sign", "CP936", Hex("80"), WindowKey("€")},
        {"GBK trail byte 0x80 is no euro sign", "GBK", Hex("8180"), Hex("8180")},
        {"GB2312 name", "GB2312", Hex("d6d0 cec4"), zhongwen},
        {"C locale reads UTF-8", "ANSI_X3.4-1968", "中文", zhongwen},
        {"lower-case codeset name", "utf8", "中文", zhongwen},
        {"Big5 through Qt", "Big5", Hex("a4a4 a4e5"), zhongwen},
        {"Latin-1 through Qt", "ISO-8859-1", Hex("e9"), WindowKey("é")},
        {"UTF-8 beyond the BMP", "UTF-8", "😀", WindowKey("😀")},
        {"GB18030 beyond the BMP", "GB18030", WindowKey("😀"), WindowKey("😀")},
        {"GB18030 invalid bytes stay as they are", "GB18030", Hex("80 ff 81"), Hex("80 ff 81")},
        // Bytes that are no character give 0xFF and themselves.
        {"UTF-8 stray bytes", "UTF-8", Hex("b0 a1"), Hex("ffb0 ffa1")},
        {"UTF-8 cut sequence", "UTF-8", Hex("e4 b8 61"), Hex("ffe4 ffb8 61")},
        {"UTF-8 overlong", "UTF-8", Hex("c0 af"), Hex("ffc0 ffaf")},
        {"UTF-8 surrogate", "UTF-8", Hex("eda080"), Hex("ffed ffa0 ff80")},
        {"UTF-8 past U+10FFFF", "UTF-8", Hex("f4908080"), Hex("fff4 ff90 ff80 ff80")},
        {"Big5 cut sequence", "Big5", Hex("a4a4 a4"), WindowKey("中") + Hex("ffa4")},
        {"unknown character set", "X-NO-SUCH-SET", Hex("61 e4"), Hex("61 ffe4")},
    };
    // A Qt without ICU (the Windows build) knows no Big5: such a terminal's bytes are
    // then escaped as those of any unknown character set, a row of its own.
    const bool big5 = QStringDecoder("Big5").isValid();
    for (const Case& c : cases) {
        if (std::string_view(c.codeset) == "Big5" && !big5) continue;
        // Where the converter lacks a character (code page 936 alone), the window refuses
        // the password (an empty key) and so does the terminal.
        const bool windowRefuses = c.key.empty() && !c.typed.empty();
        EXPECT_EQ(KeyOf(c.codeset, c.typed), windowRefuses ? "<unrepresentable>" : c.key)
            << c.name;
    }
    EXPECT_EQ(KeyOf("UTF-8", "😀") == "<unrepresentable>", !ConverterCoversGb18030());
}

TEST(TerminalPassword, NoTwoLinesShareAKey) {
    // Every line of up to four bytes from bytes that start, continue and break sequences
    // in the three kinds of character set. Among them: "C3 A1" is UTF-8 for U+00E1,
    // whose GB18030 bytes are A8 A2, themselves a line of two bytes that are no UTF-8.
    const std::string alphabet = Hex("61 30 80 81 a1 a2 a4 a8 b0 c3 e4 ed ff");
    std::vector<std::string> lines = {""};
    for (std::size_t start = 0; start < lines.size() && lines[start].size() < 4; ++start) {
        for (char c : alphabet) lines.push_back(lines[start] + c);
    }
    for (const char* codeset : {"UTF-8", "GB18030", "Big5"}) {
        std::set<std::string> keys;
        // Lines refused for a character that the converter lacks have no key at all.
        std::size_t refused = 0;
        for (const std::string& line : lines) {
            const std::string key = KeyOf(codeset, line);
            if (key == "<unrepresentable>") ++refused;
            else keys.insert(key);
        }
        EXPECT_EQ(keys.size(), lines.size() - refused) << codeset;
        if (ConverterCoversGb18030()) {
            EXPECT_EQ(refused, 0u) << codeset;
        }
    }
}

TEST(TerminalPassword, ALineHoldsAsManyCharactersAsThePasswordBox) {
    struct Case {
        const char* name;
        const char* codeset;
        std::string typed;
        bool fits;
    };
    const std::string yen = Hex("81308436");  // "¥", four bytes in GB18030
    if (ConverterCoversGb18030()) {
        ASSERT_EQ(WindowKey("¥"), yen);
    }
    const Case cases[] = {
        {"ASCII at the bound", "UTF-8", std::string(cli::kLongestPassword, 'a'), true},
        {"ASCII past it", "UTF-8", std::string(cli::kLongestPassword + 1, 'a'), false},
        {"four-byte characters at the bound", "GB18030", Repeat(yen, cli::kLongestPassword), true},
        // Counted in UTF-16 units, as the box counts them.
        {"emoji past it", "UTF-8", Repeat("😀", cli::kLongestPassword / 2 + 1), false},
    };
    for (const Case& c : cases) {
        // Code page 936 alone has no four-byte characters: there each byte of one counts.
        if (std::string_view(c.codeset) == "GB18030" && !ConverterCoversGb18030()) continue;
        EXPECT_LE(c.typed.size(), cli::kLongestPasswordLine) << c.name;
        EXPECT_EQ(KeyOf(c.codeset, c.typed) != "<too long>", c.fits) << c.name;
    }
}

#ifndef _WIN32
// lanxiu-file driven through a POSIX shell: its pipes, signals, limits and terminals.
// lanxiu-file.exe is driven from the Linux side by scripts/windows-app-check.sh, and its
// console by the Windows tests of its terminal (tests/windows).
struct ToolRun {
    int status = -1;
    std::string output;  // standard output and error together
};

std::string Quote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Runs a shell command line, gathering its standard output and error.
ToolRun Shell(const std::string& command) {
    ToolRun run;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return run;
    char buffer[512];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, got);
    const int status = ::pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// lanxiu-file with the arguments, stopped after two minutes: a tool that hangs fails
// the test (status 124) instead of stopping it.
std::string ToolCommand(const std::string& args) {
    return "timeout -k 5 120 " + Quote(LANXIU_FILE_TOOL) + " " + args;
}

class LanxiuFile : public ::testing::Test {
protected:
    std::string P(const std::string& name) const { return Quote((dir_.path() / name).string()); }

    // Runs lanxiu-file with the arguments, feeding it the password line (any bytes). A
    // shell prefix (such as a ulimit or a locale) may go before it.
    ToolRun Tool(const std::string& password, const std::string& args,
                 const std::string& prefix = "") {
        const fs::path input = dir_.path() / "password-line";
        EXPECT_TRUE(test::WriteFile(input, Bytes(password + "\n")));
        return Shell(prefix + ToolCommand(args) + " < " + Quote(input.string()));
    }

    // A row of a table of runs: the password line, the arguments, and the text and exit
    // status that the run must give.
    struct ToolCase {
        const char* name;
        std::string password;
        std::string args;
        std::string_view text;
        int status;
    };

    // c.lx: a container of a sparse file of mib MiB under the password "pw", whose line
    // is in the file pw. Sparse, so that making it costs no disk.
    bool MakeSparseContainer(int mib) {
        const fs::path input = dir_.path() / "in.bin";
        {
            std::ofstream sparse(input, std::ios::binary);
            sparse.seekp((std::streamoff{mib} << 20) - 4);
            sparse << "tail";
        }
        const bool made = Tool("pw", "encrypt " + P("in.bin") + " " + P("c.lx")).status == 0;
        fs::remove(input);
        return made && test::WriteFile(dir_.path() / "pw", Bytes("pw\n"));
    }

    test::TempDir dir_;
};

TEST_F(LanxiuFile, RoundTripsABinaryFileUnderAChinesePassword) {
    const ByteBuffer content = RandomBytes(300000, 21);
    ASSERT_TRUE(test::WriteFile(dir_.path() / "in.bin", content));
    const ToolRun encrypt = Tool("岚岫 密码", "encrypt " + P("in.bin") + " " + P("c.lx"));
    EXPECT_EQ(encrypt.status, 0);
    EXPECT_EQ(encrypt.output, std::string(st::kEncryptDone) + "\n");
    const ToolRun decrypt = Tool("岚岫 密码", "decrypt " + P("c.lx") + " " + P("out.bin"));
    EXPECT_EQ(decrypt.status, 0);
    EXPECT_EQ(decrypt.output, std::string(st::kDecryptDone) + "\n");
    EXPECT_EQ(test::ReadFile(dir_.path() / "out.bin"), content);
}

TEST_F(LanxiuFile, EveryFailureHasItsTextAndStatus) {
    ASSERT_TRUE(test::WriteFile(dir_.path() / "in.bin", Bytes("user data")));
    ASSERT_TRUE(test::WriteFile(dir_.path() / "empty.bin", {}));
    ASSERT_EQ(::mkfifo((dir_.path() / "pipe").c_str(), 0600), 0);
    ASSERT_EQ(Tool("pw", "encrypt " + P("in.bin") + " " + P("c.lx")).status, 0);
    ByteBuffer damaged = test::ReadFile(dir_.path() / "c.lx");
    damaged[damaged.size() - 3] ^= 1;
    ASSERT_TRUE(test::WriteFile(dir_.path() / "damaged.lx", damaged));

    const ToolCase cases[] = {
        {"empty password", "", "encrypt " + P("in.bin") + " " + P("x"), st::kEncryptPasswordEmpty,
         3},
        {"missing input", "pw", "encrypt " + P("none") + " " + P("x"), st::kEncryptInputMissing, 5},
        // Inputs that exist but are no regular file are unreadable, not missing, and
        // are refused at once: reading a pipe would wait, /dev/zero would never end.
        {"folder as input", "pw", "encrypt " + P("") + " " + P("x"), st::kEncryptInputUnreadable,
         6},
        {"named pipe as input", "pw", "encrypt " + P("pipe") + " " + P("x"),
         st::kEncryptInputUnreadable, 6},
        {"device as input", "pw", "encrypt /dev/zero " + P("x"), st::kEncryptInputUnreadable, 6},
        {"output is the input", "pw", "encrypt " + P("in.bin") + " " + P("in.bin"),
         st::kEncryptOutputIsInput, 7},
        {"output under a plain file", "pw", "encrypt " + P("in.bin") + " " + P("in.bin/x"),
         st::kEncryptCreateFailed, 8},
        {"missing container", "pw", "decrypt " + P("none") + " " + P("x"), st::kDecryptOpenFailed,
         5},
        {"named pipe as container", "pw", "decrypt " + P("pipe") + " " + P("x"),
         st::kDecryptOpenFailed, 5},
        {"not a container", "pw", "decrypt " + P("in.bin") + " " + P("x"), st::kDecryptNotContainer,
         9},
        {"wrong password", "Pw", "decrypt " + P("c.lx") + " " + P("x"), st::kDecryptWrongPassword,
         10},
        {"damaged container", "pw", "decrypt " + P("damaged.lx") + " " + P("x"),
         st::kDecryptTampered, 11},
        {"restore under a plain file", "pw", "decrypt " + P("c.lx") + " " + P("in.bin/x"),
         st::kDecryptWriteFailed, 8},
        {"decrypt over the container", "pw", "decrypt " + P("c.lx") + " " + P("c.lx"),
         st::kDecryptOutputIsInput, 7},
    };
    for (const ToolCase& c : cases) {
        const ToolRun run = Tool(c.password, c.args);
        EXPECT_EQ(run.status, c.status) << c.name;
        EXPECT_EQ(run.output, std::string(c.text) + "\n") << c.name;
    }
    EXPECT_FALSE(fs::exists(dir_.path() / "x"));
    EXPECT_EQ(test::ReadFile(dir_.path() / "in.bin"), Bytes("user data"));

    const ToolRun usage = Tool("pw", "encrypt only-one-path");
    EXPECT_EQ(usage.status, 2);
    EXPECT_NE(usage.output.find("usage:"), std::string::npos);
}

// A reader of the outcome that has gone away changes nothing: the restored file is whole
// and the status is the work's, not SIGPIPE's.
TEST_F(LanxiuFile, AClosedOutputPipeKeepsTheOutcome) {
    const ByteBuffer content = RandomBytes(100000, 5);
    ASSERT_TRUE(test::WriteFile(dir_.path() / "in.bin", content));
    ASSERT_EQ(Tool("pw", "encrypt " + P("in.bin") + " " + P("c.lx")).status, 0);
    ASSERT_TRUE(test::WriteFile(dir_.path() / "pw", Bytes("pw\n")));
    const ToolRun run = Shell("bash -c " + Quote(ToolCommand("decrypt " + P("c.lx") + " " + P("out")) +
                                                 " < " + P("pw") + " | true; exit ${PIPESTATUS[0]}"));
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(test::ReadFile(dir_.path() / "out"), content);
}

// A file system too small for the restored file is refused before anything is written,
// with a status of its own, as the window refuses it.
TEST_F(LanxiuFile, AFileSystemTooSmallIsRefusedBeforeWriting) {
    const fs::path small = dir_.path() / "small";
    fs::create_directory(small);
    if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "no small file system can be mounted here: " << std::strerror(errno);
    const ByteBuffer content = RandomBytes(3 << 20, 9);
    ASSERT_TRUE(test::WriteFile(dir_.path() / "in.bin", content));
    ASSERT_EQ(Tool("pw", "encrypt " + P("in.bin") + " " + P("c.lx")).status, 0);
    const ToolRun run = Tool("pw", "decrypt " + P("c.lx") + " " + P("small/out"));
    const std::vector<std::string> left = test::FilesIn(small);
    ::umount2(small.c_str(), MNT_DETACH);
    EXPECT_EQ(run.status, 19);
    EXPECT_EQ(run.output, std::string(st::kDecryptNoSpace) + "\n");
    EXPECT_EQ(left, std::vector<std::string>{});
}

TEST_F(LanxiuFile, ReplacesItsInputOnlyWhenAskedTo) {
    ASSERT_TRUE(test::WriteFile(dir_.path() / "f", Bytes("plain")));
    EXPECT_EQ(Tool("pw", "encrypt " + P("f") + " " + P("f") + " --replace-input").status, 0);
    EXPECT_EQ(Tool("pw", "decrypt " + P("f") + " " + P("f") + " --replace-input").status, 0);
    EXPECT_EQ(test::ReadFile(dir_.path() / "f"), Bytes("plain"));
}

// Options are never taken for file names, wherever they stand, and "--" ends them. No
// case may leave a file that it did not name as its output.
TEST_F(LanxiuFile, ArgumentsAreOptionsOrNamesNeverBoth) {
    const fs::path work = dir_.path() / "work";
    fs::create_directory(work);
    ASSERT_TRUE(test::WriteFile(work / "small.bin", Bytes("user data")));
    ASSERT_TRUE(test::WriteFile(work / "own.bin", Bytes("user data")));
    const std::string here = "cd " + Quote(work.string()) + " && ";
    struct Case {
        const char* name;
        std::string args;
        int status;
        std::set<std::string> created;
        bool help = false;
    };
    const Case cases[] = {
        {"unknown option alone", "--bogus", 2, {}},
        {"unknown option after the names", "encrypt small.bin out.lx --bogus", 2, {}},
        {"unknown option before the names", "encrypt --bogus small.bin out.lx", 2, {}},
        {"unknown short option", "encrypt -x small.bin out.lx", 2, {}},
        // Help is asked for: the usage text, and nothing done.
        {"help after a file name", "encrypt small.bin --help", 0, {}, true},
        {"help after a whole command", "encrypt small.bin out.lx --help", 0, {}, true},
        {"short help after a file name", "decrypt small.bin -h", 0, {}, true},
        {"a name after --", "encrypt -- small.bin --help", 0, {"--help"}},
        {"an option's name after -- is a name", "encrypt small.bin -- out.lx --replace-input", 2,
         {}},
        {"one name missing", "encrypt small.bin", 2, {}},
        {"one name too many", "encrypt small.bin out.lx more", 2, {}},
        {"--replace-input first", "--replace-input encrypt own.bin own.bin", 0, {}},
        {"--replace-input between the names", "decrypt own.bin --replace-input own.bin", 0, {}},
        // A dash of another kind, as a word processor or a Chinese keyboard makes it, is
        // an option mistyped, not a name.
        {"em dash option", "encrypt small.bin \u2014o", 2, {}},
        {"en dash option before the names", "\u2013\u2013replace-input encrypt small.bin out.lx", 2, {}},
        {"minus sign option", "encrypt small.bin out.lx \u2212h", 2, {}},
        {"full-width hyphen option", "encrypt small.bin \uFF0Dx", 2, {}},
        {"em dash name after --", "encrypt -- small.bin \u2014o", 0, {"\u2014o"}},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> before = test::FilesIn(work);
        const ToolRun run = Tool("pw", c.args, here);
        EXPECT_EQ(run.status, c.status) << c.name << "\n" << run.output;
        if (c.status == 2 || c.help) {
            EXPECT_EQ(run.output.rfind("usage:", 0), 0u) << c.name << "\n" << run.output;
        }
        std::set<std::string> created;
        for (const std::string& name : test::FilesIn(work)) {
            if (std::find(before.begin(), before.end(), name) == before.end()) created.insert(name);
        }
        EXPECT_EQ(created, c.created) << c.name;
        for (const std::string& name : created) fs::remove(work / name);
    }
    EXPECT_EQ(test::ReadFile(work / "own.bin"), Bytes("user data"));
}

// A batch: one password for every file, each failure listed with its path and reason,
// and an exit status of 0 only when every file succeeded.
TEST_F(LanxiuFile, ABatchListsEachFailureAndSucceedsOnlyWhenEveryFileDid) {
    const fs::path work = dir_.path() / "work";
    fs::create_directories(work / "tree" / "sub");
    fs::create_directories(work / "out");
    ASSERT_TRUE(test::WriteFile(work / "a.txt", Bytes("new a")));
    ASSERT_TRUE(test::WriteFile(work / "tree" / "b.txt", Bytes("b")));
    ASSERT_TRUE(test::WriteFile(work / "tree" / "sub" / "c.txt", Bytes("c")));
    ASSERT_TRUE(test::WriteFile(work / "out" / "a.txt", Bytes("old a")));
    const std::string here = "cd " + Quote(work.string()) + " && ";
    const auto line = [](const char* path, std::string_view reason) {
        return std::string(path) + ": " + std::string(reason) + "\n";
    };
    const ToolCase cases[] = {
        {"a folder's tree", "pw", "encrypt -o out -r tree", "加密：完成 2 个文件，失败 0 个。", 0},
        {"a taken name, a missing file and a folder without -r", "pw",
         "encrypt -o out a.txt missing tree", "", 20},
        {"keep both", "pw", "encrypt --existing=keep-both -o out a.txt",
         "加密：完成 1 个文件，失败 0 个。", 0},
        {"replace", "pw", "encrypt -o out a.txt --existing=replace",
         "加密：完成 1 个文件，失败 0 个。", 0},
        {"a wrong password for two containers", "other",
         "decrypt -o back out/a.txt out/tree/b.txt", "", 20},
        {"every container back", "pw", "decrypt -r -o back out", "解密：完成 4 个文件，失败 0 个。",
         0},
    };
    const std::string failures[] = {
        "",
        line("a.txt", st::kEncryptNameTaken) + line("missing", st::kEncryptInputMissing) +
            line("tree", st::kEncryptInputUnreadable) + "加密：完成 0 个文件，失败 3 个。\n",
        "",
        "",
        line("out/a.txt", st::kDecryptWrongPassword) +
            line("out/tree/b.txt", st::kDecryptWrongPassword) + "解密：完成 0 个文件，失败 2 个。\n",
        "",
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const ToolCase& c = cases[i];
        const ToolRun run = Tool(c.password, c.args, here);
        EXPECT_EQ(run.status, c.status) << c.name;
        EXPECT_EQ(run.output, c.status == 0 ? std::string(c.text) + "\n" : failures[i]) << c.name;
        if (i == 1) {
            EXPECT_EQ(test::ReadFile(work / "out" / "a.txt"), Bytes("old a"));
        }
    }
    EXPECT_EQ(test::ReadFile(work / "back" / "out" / "a.txt"), Bytes("new a"));
    EXPECT_EQ(test::ReadFile(work / "back" / "out" / "a (2).txt"), Bytes("new a"));
    EXPECT_EQ(test::ReadFile(work / "back" / "out" / "tree" / "sub" / "c.txt"), Bytes("c"));

    // What only a batch takes is refused without -o, and -o wants a folder and a path.
    const std::vector<std::string> before = test::FilesIn(work);
    for (const char* args :
         {"encrypt -r a.txt x.lx", "encrypt --existing=replace a.txt x.lx", "encrypt -o out",
          "encrypt a.txt -o", "encrypt -o out --existing=never a.txt", "encrypt -o out -o x a.txt"}) {
        const ToolRun run = Tool("pw", args, here);
        EXPECT_EQ(run.status, 2) << args;
        EXPECT_EQ(run.output.rfind("usage:", 0), 0u) << args;
    }
    EXPECT_EQ(test::FilesIn(work), before);
}

// A symbolic link as the output is written through, whatever its name or its target's:
// the link stays, the file that it names gets the content, nothing else is left.
TEST_F(LanxiuFile, AnOutputLinkIsWrittenThroughForEveryName) {
    const ByteBuffer content = Bytes("restored content");
    ASSERT_TRUE(test::WriteFile(dir_.path() / "in.bin", content));
    ASSERT_EQ(Tool("pw", "encrypt " + P("in.bin") + " " + P("c.lx")).status, 0);
    struct Case {
        const char* name;
        std::string link;
        std::string target;  // as the link holds it, relative to the link's folder
    };
    const Case cases[] = {
        {"short UTF-8 names", "link.bin", "target.bin"},
        {"a link whose name is not UTF-8", Hex("b0a1") + ".bin", "target.bin"},
        {"a target whose name is not UTF-8", "link.bin", Hex("b0a2") + ".bin"},
        {"250-byte names", std::string(250, 'l'), std::string(250, 't')},
        {"a 250-byte link into a folder", std::string(250, 'l'), "sub/target.bin"},
    };
    for (const Case& c : cases) {
        const fs::path folder = dir_.path() / "links";
        fs::create_directories(folder / "sub");
        ASSERT_TRUE(test::WriteFile(folder / c.target, Bytes("old content")));
        fs::create_symlink(c.target, folder / c.link);
        const ToolRun run = Tool("pw", "decrypt " + P("c.lx") + " " + Quote((folder / c.link).string()));
        EXPECT_EQ(run.status, 0) << c.name << "\n" << run.output;
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(folder / c.link))) << c.name;
        std::error_code error;
        EXPECT_EQ(fs::read_symlink(folder / c.link, error), fs::path(c.target)) << c.name;
        EXPECT_EQ(test::ReadFile(folder / c.target), content) << c.name;
        std::set<std::string> left = {c.link, "sub"};
        left.insert(fs::path(c.target).begin()->string());
        const std::vector<std::string> files = test::FilesIn(folder);
        EXPECT_EQ(std::set<std::string>(files.begin(), files.end()), left) << c.name;
        EXPECT_EQ(test::FilesIn(folder / "sub").size(), c.target.rfind("sub/", 0) == 0 ? 1u : 0u)
            << c.name;
        fs::remove_all(folder);
    }
}

// Files pass through in pieces: one larger than the whole address space that the tool
// may use is encrypted and restored under that cap. Before, the whole file was read
// into memory and such a file could not be encrypted at all.
TEST_F(LanxiuFile, AFileLargerThanTheAddressSpaceRoundTripsInPieces) {
    // Sparse: 1.25 GiB that costs no disk, with a mark at each end.
    const fs::path input = dir_.path() / "in.bin";
    const std::uintmax_t size = (std::uintmax_t{5} << 28) + 3;
    {
        std::ofstream out(input, std::ios::binary);
        out << "head";
        out.seekp(static_cast<std::streamoff>(size - 4));
        out << "tail";
    }
    ASSERT_EQ(fs::file_size(input), size);
    const std::string cap = "ulimit -v 1000000; ";  // about 976 MiB of address space
    const ToolRun encrypt = Tool("pw", "encrypt " + P("in.bin") + " " + P("c.lx"), cap);
    ASSERT_EQ(encrypt.status, 0) << encrypt.output;
    fs::remove(input);
    const ToolRun decrypt = Tool("pw", "decrypt " + P("c.lx") + " " + P("out.bin"), cap);
    ASSERT_EQ(decrypt.status, 0) << decrypt.output;
    ASSERT_EQ(fs::file_size(dir_.path() / "out.bin"), size);
    std::ifstream restored(dir_.path() / "out.bin", std::ios::binary);
    std::vector<char> block(1 << 20);
    std::uintmax_t at = 0;
    bool asWritten = true;
    while (restored.read(block.data(), static_cast<std::streamsize>(block.size())) || restored.gcount() > 0) {
        for (std::streamsize i = 0; i < restored.gcount(); ++i, ++at) {
            const char expected = at < 4 ? "head"[at] : at >= size - 4 ? "tail"[at - (size - 4)] : '\0';
            asWritten = asWritten && block[static_cast<std::size_t>(i)] == expected;
        }
    }
    EXPECT_EQ(at, size);
    EXPECT_TRUE(asWritten);
}

TEST_F(LanxiuFile, AFileNameThatIsNotUtf8RoundTrips) {
    // "啊" in GBK, as names from Chinese archives arrive on Linux.
    const std::string name = Hex("b0a1");
    const ByteBuffer content = Bytes("内容 content");
    ASSERT_TRUE(test::WriteFile(dir_.path() / name, content));
    const ToolRun encrypt = Tool("pw", "encrypt " + P(name) + " " + P(name + ".lx"));
    EXPECT_EQ(encrypt.status, 0) << encrypt.output;
    const ToolRun decrypt = Tool("pw", "decrypt " + P(name + ".lx") + " " + P(name + ".out"));
    EXPECT_EQ(decrypt.status, 0) << decrypt.output;
    EXPECT_EQ(test::ReadFile(dir_.path() / (name + ".out")), content);
}

TEST_F(LanxiuFile, APasswordLineIsBoundedAndHoldsNoZeroByte) {
    ASSERT_TRUE(test::WriteFile(dir_.path() / "in.bin", Bytes("user data")));
    ASSERT_EQ(Tool("pw", "encrypt " + P("in.bin") + " " + P("c.lx")).status, 0);
    const std::string encrypt = "encrypt " + P("in.bin") + " " + P("x");
    const ToolCase cases[] = {
        // Only the bytes before the zero would count: the container would open with an
        // empty password, or with "pw" and anything after a zero.
        {"zero byte first", std::string("\0secret", 7), encrypt, cli::kEncryptPasswordHoldsZero, 3},
        {"zero byte after the password", std::string("pw\0x", 4),
         "decrypt " + P("c.lx") + " " + P("x"), cli::kDecryptPasswordHoldsZero, 3},
        {"one character more than the box holds", std::string(cli::kLongestPassword + 1, 'a'),
         encrypt, cli::kEncryptPasswordTooLong, 16},
        {"more bytes than any such line", std::string(cli::kLongestPasswordLine + 2, 'a'),
         "decrypt " + P("c.lx") + " " + P("x"), cli::kDecryptPasswordTooLong, 16},
    };
    for (const ToolCase& c : cases) {
        const ToolRun run = Tool(c.password, c.args);
        EXPECT_EQ(run.status, c.status) << c.name;
        EXPECT_EQ(run.output, std::string(c.text) + "\n") << c.name;
    }
    EXPECT_FALSE(fs::exists(dir_.path() / "x"));

    // An endless line is refused at the bound, not read until memory runs out.
    const ToolRun zeros = Shell("ulimit -v 4000000; " + ToolCommand(encrypt) + " < /dev/zero");
    EXPECT_EQ(zeros.status, 16);
    EXPECT_EQ(zeros.output, std::string(cli::kEncryptPasswordTooLong) + "\n");

    // As long as the box holds is accepted.
    EXPECT_EQ(Tool(std::string(cli::kLongestPassword, 'a'), encrypt).status, 0);
}

TEST_F(LanxiuFile, ReadsNothingPastThePasswordLine) {
    // Whatever lanxiu-file took from the pipe beyond its line would be lost to the next
    // reader, and would have sat in a buffer beside the password.
    ASSERT_TRUE(test::WriteFile(dir_.path() / "in.bin", Bytes("user data")));
    const ToolRun run = Shell("printf 'pw\\nthe rest\\n' | { " +
                              ToolCommand("encrypt " + P("in.bin") + " " + P("c.lx")) + "; cat; }");
    EXPECT_EQ(run.output, std::string(st::kEncryptDone) + "\nthe rest\n");
}

struct TerminalRun {
    int status = -1;
    std::string terminal;  // what reached the pseudo-terminal, as the user would see it
};

// Runs lanxiu-file with standard error on a pseudo-terminal, as in a console window, and
// standard input and output on files: the password comes piped, the outcome of a
// success goes to stdoutFile.
// With typed, standard input is the terminal too, and typed is what the user types.
// environment: "NAME=value" entries added to the tool's environment.
TerminalRun RunOnTerminal(const std::vector<std::string>& args, const fs::path& stdinFile,
                          const fs::path& stdoutFile,
                          const std::vector<std::string>& environment = {},
                          const std::string& typed = "") {
    TerminalRun run;
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return run;
    // Open here, before the child exists, so that the terminal never lacks a user until
    // the child has ended: reading then ends with EIO, not before.
    const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    if (slave < 0) return run;
    const pid_t child = ::fork();
    if (child == 0) {
        const int in = typed.empty() ? ::open(stdinFile.c_str(), O_RDONLY) : slave;
        const int out = ::open(stdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0) ::_exit(127);
        for (const std::string& entry : environment) ::putenv(const_cast<char*>(entry.c_str()));
        ::dup2(in, STDIN_FILENO);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(slave, STDERR_FILENO);
        std::vector<char*> argv{const_cast<char*>(LANXIU_FILE_TOOL)};
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        ::execv(LANXIU_FILE_TOOL, argv.data());
        ::_exit(127);
    }
    ::close(slave);
    if (!typed.empty() && ::write(master, typed.data(), typed.size()) != ssize_t(typed.size()))
        ::kill(child, SIGKILL);
    char buffer[4096];
    for (;;) {
        pollfd ready{master, POLLIN, 0};
        // A tool that hangs fails the test instead of stopping it.
        if (::poll(&ready, 1, 120000) <= 0) {
            ::kill(child, SIGKILL);
            break;
        }
        const ssize_t got = ::read(master, buffer, sizeof buffer);
        if (got > 0) {
            run.terminal.append(buffer, static_cast<std::size_t>(got));
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else {
            break;
        }
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(master);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// The states of the progress line that a terminal may show: the working text and the
// percentage in three places.
std::set<std::string> ProgressStates(std::string_view working) {
    std::set<std::string> states;
    for (int percent = 0; percent <= 100; ++percent) {
        char number[8];
        std::snprintf(number, sizeof number, "%3d%%", percent);
        states.insert(std::string(working) + " " + number);
    }
    return states;
}

// Checks that terminal holds the progress line, rewritten in place from 0 %, then ended
// (the terminal turns "\n" into "\r\n"), and after it `after`.
void ExpectProgressLine(const std::string& terminal, std::string_view working,
                        const std::string& after) {
    const std::string ending = "\r\n" + after;
    ASSERT_GT(terminal.size(), ending.size()) << terminal;
    ASSERT_EQ(terminal.substr(terminal.size() - ending.size()), ending) << terminal;
    const std::string line = terminal.substr(0, terminal.size() - ending.size());
    const std::set<std::string> states = ProgressStates(working);
    std::vector<std::string> shown;
    std::size_t start = 0;
    ASSERT_EQ(line.rfind('\r', 0), 0u) << line;
    while (start < line.size()) {
        const std::size_t next = line.find('\r', start + 1);
        shown.push_back(
            line.substr(start + 1, next == std::string::npos ? next : next - start - 1));
        start = next == std::string::npos ? line.size() : next;
    }
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front(), std::string(working) + "   0%");
    for (const std::string& state : shown) EXPECT_EQ(states.count(state), 1u) << state;
}

TEST_F(LanxiuFile, ATerminalSeesAProgressLineThatEndsBeforeTheOutcome) {
    const ByteBuffer content = RandomBytes(1 << 20, 5);
    ASSERT_TRUE(test::WriteFile(dir_.path() / "in.bin", content));
    ASSERT_TRUE(test::WriteFile(dir_.path() / "pw", Bytes("pw\n")));
    ASSERT_TRUE(test::WriteFile(dir_.path() / "other-pw", Bytes("other\n")));
    const auto in = [&](const char* name) { return (dir_.path() / name).string(); };
    const fs::path out = dir_.path() / "stdout";

    TerminalRun run = RunOnTerminal({"encrypt", in("in.bin"), in("c.lx")}, in("pw"), out);
    EXPECT_EQ(run.status, 0);
    ExpectProgressLine(run.terminal, st::kEncryptWorking, "");
    EXPECT_EQ(test::ReadFile(out), Bytes(std::string(st::kEncryptDone) + "\n"));

    run = RunOnTerminal({"decrypt", in("c.lx"), in("out.bin")}, in("pw"), out);
    EXPECT_EQ(run.status, 0);
    ExpectProgressLine(run.terminal, st::kDecryptWorking, "");
    EXPECT_EQ(test::ReadFile(dir_.path() / "out.bin"), content);

    // A batch has one line over all of its files, and its summary after it.
    run = RunOnTerminal({"encrypt", "-o", in("batch"), in("in.bin"), in("out.bin")}, in("pw"), out);
    EXPECT_EQ(run.status, 0);
    ExpectProgressLine(run.terminal, st::kEncryptWorking, "");
    EXPECT_EQ(test::ReadFile(out), Bytes("加密：完成 2 个文件，失败 0 个。\n"));

    // A failure is told on the terminal too, on a line of its own.
    run = RunOnTerminal({"decrypt", in("c.lx"), in("x")}, in("other-pw"), out);
    EXPECT_EQ(run.status, 10);
    ExpectProgressLine(run.terminal, st::kDecryptWorking,
                       std::string(st::kDecryptWrongPassword) + "\r\n");
    EXPECT_TRUE(test::ReadFile(out).empty());
}

// Generates a GB18030 locale into folder; false where the system cannot.
bool MakeGb18030Locale(const fs::path& folder) {
    const std::string target = Quote((folder / "zh_CN.GB18030").string());
    Shell("localedef -i C -f GB18030 " + target + " || localedef -i zh_CN -f GB18030 " + target);
    const ToolRun charmap =
        Shell("LOCPATH=" + Quote(folder.string()) + " LC_ALL=zh_CN.GB18030 locale charmap");
    return charmap.output == "GB18030\n";
}

TEST_F(LanxiuFile, TheSameCharactersOpenAContainerInUtf8AndGb18030Terminals) {
    const fs::path locales = dir_.path() / "locales";
    fs::create_directories(locales);
    if (!MakeGb18030Locale(locales)) GTEST_SKIP() << "no GB18030 locale can be made here";
    const std::string utf8 = "LC_ALL=C.UTF-8 ";
    const std::string gb18030 = "LOCPATH=" + Quote(locales.string()) + " LC_ALL=zh_CN.GB18030 ";
    const std::string zhongwen = Hex("d6d0 cec4"), mima = Hex("c3dc c2eb");  // 中文, 密码
    ASSERT_TRUE(test::WriteFile(dir_.path() / "in.bin", Bytes("user data")));

    ASSERT_EQ(Tool("中文", "encrypt " + P("in.bin") + " " + P("u.lx"), utf8).status, 0);
    EXPECT_EQ(Tool(zhongwen, "decrypt " + P("u.lx") + " " + P("out"), gb18030).status, 0);
    EXPECT_EQ(test::ReadFile(dir_.path() / "out"), Bytes("user data"));

    // Other characters, or bytes that are no characters, do not open it.
    ASSERT_EQ(Tool(zhongwen, "encrypt " + P("in.bin") + " " + P("g.lx"), gb18030).status, 0);
    for (const std::string& other : {mima, Hex("ff fe fd fc")}) {
        EXPECT_EQ(Tool(other, "decrypt " + P("g.lx") + " " + P("x"), gb18030).status, 10);
    }
    EXPECT_EQ(Tool("中文", "decrypt " + P("g.lx") + " " + P("out2"), utf8).status, 0);

    // What it prints comes in the terminal's character set: the outcome texts, and on a
    // terminal the question and the progress line. UTF-8 bytes would show as "瀵嗙爜锛".
    const auto gb = [](std::string_view text) { return EncodeGbk(QString::fromUtf8(text)); };
    const ToolRun done = Tool(zhongwen, "decrypt " + P("g.lx") + " " + P("out3"), gb18030);
    EXPECT_EQ(done.output, gb(st::kDecryptDone) + "\n");
    const ToolRun wrong = Tool(mima, "decrypt " + P("g.lx") + " " + P("x"), gb18030);
    EXPECT_EQ(wrong.output, gb(st::kDecryptWrongPassword) + "\n");
    const ToolRun zero = Tool(std::string("\0x", 2), "decrypt " + P("g.lx") + " " + P("x"), gb18030);
    EXPECT_EQ(zero.output, gb(cli::kDecryptPasswordHoldsZero) + "\n");

    const std::vector<std::string> environment = {"LOCPATH=" + locales.string(),
                                                  "LC_ALL=zh_CN.GB18030"};
    const std::string in = (dir_.path() / "in.bin").string();
    const TerminalRun typed = RunOnTerminal({"decrypt", (dir_.path() / "g.lx").string(), in + ".x"},
                                            {}, dir_.path() / "stdout", environment, mima + "\n");
    EXPECT_EQ(typed.status, 10);
    for (const std::string_view text : {std::string_view("密码："), st::kDecryptWorking,
                                        st::kDecryptWrongPassword}) {
        EXPECT_NE(typed.terminal.find(gb(text)), std::string::npos) << text << "\n" << typed.terminal;
        EXPECT_EQ(typed.terminal.find(text), std::string::npos) << text;
    }
    EXPECT_NE(typed.terminal.find(gb(st::kDecryptWorking) + "   0%"), std::string::npos);
}

// Whether the process holds open a file in folder other than skip, and that file has
// at least minBytes: its descriptor's link names the folder (a named file, or an
// unnamed one, "folder/#123 (deleted)").
bool WritesInto(pid_t pid, const fs::path& folder, const fs::path& skip, off_t minBytes) {
    const fs::path fds = "/proc/" + std::to_string(pid) + "/fd";
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(fds, error)) {
        const fs::path target = fs::read_symlink(entry.path(), error);
        if (error || target == skip || target.parent_path() != folder) continue;
        struct stat info{};
        if (::stat(entry.path().c_str(), &info) == 0 && info.st_size >= minBytes) return true;
    }
    return false;
}

// Starts lanxiu-file decrypt container target with the password file as its input and
// every signal at its default (the caller's shell may have left some ignored for
// background work, or blocked).
pid_t StartDecrypt(const fs::path& password, const fs::path& container, const fs::path& target,
                   const char* tool = LANXIU_FILE_TOOL) {
    const pid_t child = ::fork();
    if (child != 0) return child;
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int s = 1; s < NSIG; ++s) {
        if (s != SIGKILL && s != SIGSTOP) ::signal(s, SIG_DFL);
    }
    const int in = ::open(password.c_str(), O_RDONLY);
    if (in < 0 || ::dup2(in, STDIN_FILENO) < 0) ::_exit(127);
    ::execl(tool, tool, "decrypt", container.c_str(), target.c_str(), nullptr);
    ::_exit(127);
}

// Waits until the process writes at least 16 MiB into folder (see WritesInto); false
// when it never does within two minutes.
bool AtWorkIn(pid_t pid, const fs::path& folder, const fs::path& skip) {
    for (int wait = 0; wait < 60000; ++wait) {
        if (WritesInto(pid, folder, skip, off_t{16} << 20)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

// A restored file, before its content is checked and after the program was ended
// mid-way, exists under no name: ended by any signal while it wrote the restored
// file, lanxiu-file leaves nothing in the folder. Names that the system's own safe
// writer cannot take (not UTF-8, or too long for its temporary name) included.
TEST_F(LanxiuFile, AnInterruptedDecryptLeavesNoPlainContentBehind) {
    // 384 MiB to restore, so that a signal finds the work under way.
    ASSERT_TRUE(MakeSparseContainer(384));
    const fs::path out = dir_.path() / "out";
    fs::create_directory(out);
    const fs::path container = dir_.path() / "c.lx";

    const std::pair<const char*, std::string> names[] = {
        {"name not UTF-8", Hex("b0a1 b0a2") + ".bin"},
        {"250-byte name", std::string(250, 'n')},
    };
    for (const auto& [what, name] : names) {
        for (const int signalNumber : {SIGINT, SIGTERM, SIGKILL, SIGHUP}) {
            const pid_t child = StartDecrypt(dir_.path() / "pw", container, out / name);
            ASSERT_GE(child, 0);
            const bool writing = AtWorkIn(child, out, container);
            ::kill(child, signalNumber);
            int status = 0;
            ::waitpid(child, &status, 0);
            const std::string run = std::string(what) + ", signal " + std::to_string(signalNumber);
            EXPECT_TRUE(writing) << run;
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signalNumber)
                << run << ": ended by the signal, not before it";
            EXPECT_EQ(test::FilesIn(out), std::vector<std::string>{}) << run;
            fs::remove_all(out);
            fs::create_directory(out);
        }
    }
}

// The names in folder that are our temporary files.
std::vector<std::string> TemporaryNamesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const std::string& name : test::FilesIn(folder)) {
        if (name.rfind(".lanxiu-", 0) == 0 && name.size() == 20 && name.ends_with(".tmp"))
            names.push_back(name);
    }
    return names;
}

// On a file system without unnamed files (FUSE: how exFAT and NTFS sticks are mounted on
// Linux), the restored file is written under a temporary name: readable by its owner
// alone, and gone whichever signal ends the program. What SIGKILL leaves goes with the
// next write into that folder; a temporary file that a running writer holds stays.
TEST_F(LanxiuFile, WithoutUnnamedFilesNoSignalLeavesThePlainContentBehind) {
    const fs::path backing = dir_.path() / "backing";
    const fs::path out = dir_.path() / "stick";
    fs::create_directories(backing);
    fs::create_directories(out);
    const ToolRun mounted = Shell("bindfs " + Quote(backing.string()) + " " + Quote(out.string()));
    if (mounted.status != 0)
        GTEST_SKIP() << "no FUSE file system can be mounted here (bindfs, /dev/fuse): "
                     << mounted.output;
    struct Unmount {
        fs::path point;
        ~Unmount() { ::umount2(point.c_str(), MNT_DETACH); }
    } unmount{out};
    if (const int probe = ::open(out.c_str(), O_TMPFILE | O_RDWR, 0600); probe >= 0) {
        ::close(probe);
        GTEST_SKIP() << "this FUSE file system offers unnamed files";
    }

    ASSERT_TRUE(MakeSparseContainer(256));
    const fs::path password = dir_.path() / "pw";
    const fs::path container = dir_.path() / "c.lx";
    const fs::path target = out / "report.bin";

    // Runs a decrypt into the folder until its temporary file holds 16 MiB of plain
    // content, then sends it signalNumber; gives its wait status.
    const auto interrupted = [&](int signalNumber, const std::string& run) {
        const pid_t child = StartDecrypt(password, container, target);
        const bool writing = AtWorkIn(child, out, container);
        EXPECT_TRUE(writing) << run;
        if (!writing) {
            ::kill(child, SIGKILL);
            int status = 0;
            ::waitpid(child, &status, 0);
            return -1;
        }
        const std::vector<std::string> named = TemporaryNamesIn(out);
        EXPECT_EQ(named.size(), 1u) << run;
        struct stat info{};
        if (named.size() == 1 && ::stat((out / named[0]).c_str(), &info) == 0) {
            EXPECT_EQ(info.st_mode & 0777, 0600u) << run << ": readable by others meanwhile";
        }
        ::kill(child, signalNumber);
        int status = 0;
        ::waitpid(child, &status, 0);
        return status;
    };

    for (const int signalNumber : {SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGABRT, SIGXFSZ, SIGXCPU,
                                   SIGVTALRM, SIGPROF, SIGINT, SIGTERM, SIGHUP, SIGRTMIN + 3}) {
        const std::string run = "signal " + std::to_string(signalNumber);
        const int status = interrupted(signalNumber, run);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signalNumber)
            << run << ": ended by the signal, not before it";
        EXPECT_EQ(test::FilesIn(out), std::vector<std::string>{}) << run;
        for (const std::string& name : test::FilesIn(out)) fs::remove(out / name);
    }
    // A closed pipe ends nothing: the work goes on to its end.
    {
        const int status = interrupted(SIGPIPE, "SIGPIPE");
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "SIGPIPE";
        EXPECT_EQ(test::FilesIn(out), std::vector<std::string>{"report.bin"}) << "SIGPIPE";
        fs::remove(target);
    }

    // SIGKILL leaves its temporary file, which the next write into the folder removes.
    // One that a running writer holds (here this test) stays.
    const int killed = interrupted(SIGKILL, "SIGKILL");
    EXPECT_TRUE(WIFSIGNALED(killed));
    const std::vector<std::string> abandoned = TemporaryNamesIn(out);
    EXPECT_EQ(abandoned.size(), 1u);
    const fs::path held = out / ".lanxiu-0badc0de.tmp";
    const int holder = ::open(held.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    const pid_t next = StartDecrypt(password, container, target);
    int status = 0;
    ::waitpid(next, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const std::vector<std::string> expected = {".lanxiu-0badc0de.tmp", "report.bin"};
    EXPECT_EQ(test::FilesIn(out), expected);
    ::close(holder);
}

// Runs fn in a child process as the user uid (and group), with the umask given; gives its
// exit status, or -1.
int AsUser(uid_t uid, mode_t mask, const std::function<int()>& fn) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0) ::_exit(126);
        ::umask(mask);
        ::_exit(fn());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Another local user's link in a shared sticky folder (/tmp) must not take the restored
// file into that user's hands: the kernel refuses to follow it for us, as it refuses cp,
// and lanxiu-file asks the kernel. A file of ours that others could read never hands them
// the plain content either: its bits stay within what the umask allows.
TEST_F(LanxiuFile, AnotherUsersLinkDoesNotRedirectTheRestoredFile) {
    if (::geteuid() != 0) GTEST_SKIP() << "acting as two users needs root";
    const char* kSetting = "/proc/sys/fs/protected_symlinks";
    std::string before;
    std::ifstream(kSetting) >> before;
    if (before != "1") {
        std::ofstream(kSetting) << "1";
        std::string now;
        std::ifstream(kSetting) >> now;
        if (now != "1") GTEST_SKIP() << "the kernel here does not protect links in shared folders";
    }
    struct Restore {
        std::string value;
        const char* path;
        ~Restore() {
            if (value != "1") std::ofstream(path) << value;
        }
    } restore{before, kSetting};

    constexpr uid_t kAttacker = 61001, kVictim = 61002;
    fs::permissions(dir_.path(), fs::perms::all & ~(fs::perms::group_write | fs::perms::others_write));
    const fs::path shared = dir_.path() / "shared";
    fs::create_directory(shared);
    fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit);
    const fs::path trap = shared / "attacker";
    const ByteBuffer content = RandomBytes(5000, 3);
    ASSERT_TRUE(test::WriteFile(dir_.path() / "in.bin", content));
    ASSERT_EQ(Tool("pw", "encrypt " + P("in.bin") + " " + P("c.lx")).status, 0);
    ASSERT_TRUE(test::WriteFile(dir_.path() / "pw", Bytes("pw\n")));
    fs::permissions(dir_.path() / "c.lx", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(dir_.path() / "pw", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

    // The attacker's folder, a file in it that all may read and write, and links to it
    // and to a name not yet taken there.
    ASSERT_EQ(AsUser(kAttacker, 0, [&] {
                  if (::mkdir(trap.c_str(), 0777) != 0) return 1;
                  const int fd = ::open((trap / "report.txt").c_str(), O_CREAT | O_WRONLY, 0666);
                  if (fd < 0 || ::write(fd, "bait", 4) != 4) return 2;
                  ::close(fd);
                  if (::symlink((trap / "report.txt").c_str(), (shared / "report.txt").c_str()) != 0)
                      return 3;
                  return ::symlink((trap / "new.txt").c_str(), (shared / "new.txt").c_str()) != 0 ? 4 : 0;
              }),
              0);
    // The build may lie in a folder that only root can enter (/root): the other user runs
    // a copy.
    const fs::path tool = dir_.path() / "lanxiu-file";
    fs::copy_file(LANXIU_FILE_TOOL, tool);
    fs::permissions(tool, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    const auto decryptAsVictim = [&](const fs::path& output) {
        return AsUser(kVictim, 022, [&] {
            const pid_t child =
                StartDecrypt(dir_.path() / "pw", dir_.path() / "c.lx", output, tool.c_str());
            int status = 0;
            ::waitpid(child, &status, 0);
            return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
        });
    };
    EXPECT_EQ(decryptAsVictim(shared / "report.txt"), 8);
    EXPECT_EQ(test::ReadFile(trap / "report.txt"), Bytes("bait"));
    EXPECT_EQ(decryptAsVictim(shared / "new.txt"), 8);
    EXPECT_FALSE(fs::exists(trap / "new.txt"));
    const std::vector<std::string> trapFiles = {"report.txt"};
    EXPECT_EQ(test::FilesIn(trap), trapFiles);

    // The victim's own link in the same folder is followed, and a file of the victim's
    // that all could read and write comes back within the umask's 0644.
    const fs::path own = dir_.path() / "victim";
    fs::create_directory(own);
    ASSERT_EQ(::chown(own.c_str(), kVictim, kVictim), 0);
    ASSERT_EQ(AsUser(kVictim, 0, [&] {
                  const int fd = ::open((own / "report.txt").c_str(), O_CREAT | O_WRONLY, 0666);
                  if (fd < 0) return 1;
                  ::close(fd);
                  return ::symlink((own / "report.txt").c_str(), (shared / "mine.txt").c_str());
              }),
              0);
    EXPECT_EQ(decryptAsVictim(shared / "mine.txt"), 0);
    EXPECT_EQ(test::ReadFile(own / "report.txt"), content);
    struct stat info{};
    ASSERT_EQ(::stat((own / "report.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
    EXPECT_EQ(info.st_uid, kVictim);
    EXPECT_TRUE(fs::is_symlink(shared / "mine.txt"));
}

// The soft limit of a process's core files, as /proc shows it; -1 when not shown.
long long CoreLimitOf(pid_t pid) {
    std::ifstream limits("/proc/" + std::to_string(pid) + "/limits");
    std::string line;
    while (std::getline(limits, line)) {
        if (line.rfind("Max core file size", 0) != 0) continue;
        std::istringstream fields(line.substr(18));
        std::string soft;
        fields >> soft;
        return soft == "unlimited" ? LLONG_MAX : std::stoll(soft);
    }
    return -1;
}

TEST_F(LanxiuFile, LeavesNoCoreFileWithItsSecrets) {
    // lanxiu-file waits for its password on a pipe that stays open and is then killed
    // by a signal whose default is to dump core, with core files allowed when it starts.
    rlimit allowed{};
    ::getrlimit(RLIMIT_CORE, &allowed);
    if (allowed.rlim_max == 0) GTEST_SKIP() << "core files cannot be allowed here";
    ASSERT_TRUE(test::WriteFile(dir_.path() / "in.bin", Bytes("user data")));
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        rlimit core{};
        ::getrlimit(RLIMIT_CORE, &core);
        core.rlim_cur = core.rlim_max;
        ::setrlimit(RLIMIT_CORE, &core);
        ::dup2(pipeEnds[0], STDIN_FILENO);
        ::close(pipeEnds[1]);
        if (::chdir(dir_.path().c_str()) != 0) ::_exit(127);
        ::execl(LANXIU_FILE_TOOL, LANXIU_FILE_TOOL, "encrypt", "in.bin", "c.lx", nullptr);
        ::_exit(127);
    }
    ::close(pipeEnds[0]);
    long long limit = -1;
    for (int wait = 0; wait < 100 && limit != 0; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        limit = CoreLimitOf(child);
    }
    ::kill(child, SIGQUIT);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(pipeEnds[1]);
    EXPECT_EQ(limit, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_FALSE(WCOREDUMP(status));
    EXPECT_EQ(test::FilesIn(dir_.path()), std::vector<std::string>{"in.bin"});
}

#endif  // _WIN32

}  // namespace
}  // namespace lanxiu
