// lanxiu-file as a script would use it: the password on standard input, the file page's
// status texts, one exit status for each outcome.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "filecrypt/status_texts.h"
#include "tests/crypto_test_support.h"

namespace lanxiu {
namespace {

using test::Bytes;
using test::RandomBytes;
namespace st = status_text;

struct ToolRun {
    int status = -1;
    std::string output;  // standard output and error together
};

std::string Quote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Runs lanxiu-file with the arguments, feeding it the password line. A shell prefix
// (such as a ulimit) may go before it.
ToolRun Tool(const std::string& password, const std::string& args, const std::string& prefix = "") {
    const std::string command = prefix + "printf '%s\\n' " + Quote(password) + " | " +
                                Quote(LANXIU_FILE_TOOL) + " " + args + " 2>&1";
    ToolRun run;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return run;
    char buffer[512];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, got);
    const int status = ::pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

class LanxiuFile : public ::testing::Test {
protected:
    std::string P(const char* name) const { return Quote((dir_.path() / name).string()); }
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
    ASSERT_EQ(Tool("pw", "encrypt " + P("in.bin") + " " + P("c.lx")).status, 0);
    ByteBuffer damaged = test::ReadFile(dir_.path() / "c.lx");
    damaged[damaged.size() - 3] ^= 1;
    ASSERT_TRUE(test::WriteFile(dir_.path() / "damaged.lx", damaged));

    struct Case {
        const char* name;
        std::string password;
        std::string args;
        std::string_view text;
        int status;
    };
    const Case cases[] = {
        {"empty password", "", "encrypt " + P("in.bin") + " " + P("x"), st::kEncryptPasswordEmpty,
         3},
        {"missing input", "pw", "encrypt " + P("none") + " " + P("x"), st::kEncryptInputMissing, 5},
        {"folder as input", "pw", "encrypt " + P("") + " " + P("x"), st::kEncryptInputMissing, 5},
        {"output is the input", "pw", "encrypt " + P("in.bin") + " " + P("in.bin"),
         st::kEncryptOutputIsInput, 7},
        {"output under a plain file", "pw", "encrypt " + P("in.bin") + " " + P("in.bin/x"),
         st::kEncryptCreateFailed, 8},
        {"missing container", "pw", "decrypt " + P("none") + " " + P("x"), st::kDecryptOpenFailed,
         5},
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
    for (const Case& c : cases) {
        const ToolRun run = Tool(c.password, c.args);
        EXPECT_EQ(run.status, c.status) << c.name;
        EXPECT_EQ(run.output, std::string(c.text) + "\n") << c.name;
    }
    EXPECT_FALSE(std::filesystem::exists(dir_.path() / "x"));
    EXPECT_EQ(test::ReadFile(dir_.path() / "in.bin"), Bytes("user data"));

    const ToolRun usage = Tool("pw", "encrypt only-one-path");
    EXPECT_EQ(usage.status, 2);
    EXPECT_NE(usage.output.find("usage:"), std::string::npos);
}

TEST_F(LanxiuFile, ReplacesItsInputOnlyWhenAskedTo) {
    ASSERT_TRUE(test::WriteFile(dir_.path() / "f", Bytes("plain")));
    EXPECT_EQ(Tool("pw", "encrypt " + P("f") + " " + P("f") + " --replace-input").status, 0);
    EXPECT_EQ(Tool("pw", "decrypt " + P("f") + " " + P("f") + " --replace-input").status, 0);
    EXPECT_EQ(test::ReadFile(dir_.path() / "f"), Bytes("plain"));
}

TEST_F(LanxiuFile, AFileTooLargeForMemoryIsReportedNotCrashed) {
    // A sparse 64 GiB file costs no disk; the address-space limit makes the read fail.
    ASSERT_TRUE(test::WriteFile(dir_.path() / "in.bin", {}));
    std::filesystem::resize_file(dir_.path() / "in.bin", std::uintmax_t{64} << 30);
    const ToolRun run =
        Tool("pw", "encrypt " + P("in.bin") + " " + P("c.lx"), "ulimit -v 4000000; ");
    EXPECT_EQ(run.status, 13);
    EXPECT_EQ(run.output, std::string(st::kEncryptOutOfMemory) + "\n");
    EXPECT_FALSE(std::filesystem::exists(dir_.path() / "c.lx"));
}

}  // namespace
}  // namespace lanxiu
