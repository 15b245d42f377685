// The program password: the settings file read and written as the Windows profile
// functions do it, the digest and plain forms of the stored value, reads that fail closed
// and writes that fail without harm.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <QByteArray>
#include <QList>
#include <QString>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/settings_fuzz_input.h"
#include "password/password_store.h"
#include "password/settings_file.h"
#include "platform/text.h"
#include "runtime/crypto_core.h"
#include "tests/crypto_test_support.h"

namespace lanxiu {
namespace {

namespace fs = std::filesystem;
using test::FilesIn;
using test::FileSizeLimit;
using test::kCanLimitFileSize;
using test::TempDir;

// A program that started without a settings file: its absence is the empty password.
constexpr AbsentSettings kFresh = AbsentSettings::EmptyPassword;

// GBK bytes of a UTF-8 literal, so that the tables below stay readable.
Text G(std::string_view utf8) {
    return EncodeGbk(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
}

std::string AsString(const ByteBuffer& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The bytes of a regular file, nullopt for anything else.
std::optional<std::string> FileBytes(const fs::path& path) {
    if (!fs::is_regular_file(path)) return std::nullopt;
    return AsString(test::ReadFile(path));
}

void WriteBytes(const fs::path& path, std::string_view bytes) {
    ASSERT_TRUE(test::WriteFile(path, ByteBuffer(bytes.begin(), bytes.end())));
}

std::string CostText(const ScryptCost& cost) {
    return "ln=" + std::to_string(cost.ln) + ",r=" + std::to_string(cost.r) +
           ",p=" + std::to_string(cost.p);
}

// A digest-form value made here without the store's code: scrypt straight from OpenSSL,
// base64 from Qt. The store must read what a second implementation of the format writes.
std::string IndependentDigest(const Text& password, const ScryptCost& cost, char saltByte) {
    const std::string salt(kDigestSaltSize, saltByte);
    unsigned char hash[kDigestHashSize];
    const std::uint64_t n = std::uint64_t{1} << cost.ln;
    EXPECT_EQ(EVP_PBE_scrypt(password.data(), password.size(),
                             reinterpret_cast<const unsigned char*>(salt.data()), salt.size(), n,
                             cost.r, cost.p, 256u << 20, hash, sizeof hash),
              1);
    const auto b64 = [](const char* data, std::size_t size) {
        return QByteArray(data, static_cast<qsizetype>(size))
            .toBase64(QByteArray::Base64Encoding | QByteArray::OmitTrailingEquals)
            .toStdString();
    };
    return "$scrypt$" + CostText(cost) + "$" + b64(salt.data(), salt.size()) + "$" +
           b64(reinterpret_cast<const char*>(hash), sizeof hash);
}

TEST(SettingsFilePath, IsVornaDatOrAnExistingNameInAnotherCase) {
    TempDir dir;
    EXPECT_EQ(SettingsFilePath(dir.path()), dir.path() / "vorna.DAT");
    EXPECT_EQ(SettingsFilePath(dir.path() / "missing"), dir.path() / "missing" / "vorna.DAT");

    // Windows' names ignore letter case: there every spelling names the one file.
    const auto expectNames = [](const fs::path& got, const fs::path& expected) {
#ifdef _WIN32
        EXPECT_TRUE(fs::equivalent(got, expected)) << got << " " << expected;
#else
        EXPECT_EQ(got, expected);
#endif
    };
    fs::create_directory(dir.path() / "other");
    WriteBytes(dir.path() / "other" / "VORNA.dat", "x");
    expectNames(SettingsFilePath(dir.path() / "other"), dir.path() / "other" / "VORNA.dat");
    // A folder by that name is still the settings file's place (and reads as unreadable).
    fs::create_directory(dir.path() / "folder");
    fs::create_directory(dir.path() / "folder" / "Vorna.Dat");
    expectNames(SettingsFilePath(dir.path() / "folder"), dir.path() / "folder" / "Vorna.Dat");
    // The exact name wins over other spellings.
    WriteBytes(dir.path() / "other" / "vorna.DAT", "y");
    EXPECT_EQ(SettingsFilePath(dir.path() / "other"), dir.path() / "other" / "vorna.DAT");
}

// ---------------------------------------------------------------------------------------
// The digest form: what a stored value may ask of a check.

TEST(DigestForm, DecodesOnlyWellFormedValuesWithinTheReadCap) {
    const std::string salt(22, 'A');  // 16 zero bytes
    const std::string hash(43, 'A');  // 32 zero bytes
    const auto value = [&](const std::string& params, const std::string& s = "",
                           const std::string& h = "") {
        return "$scrypt$" + params + "$" + (s.empty() ? salt : s) + "$" + (h.empty() ? hash : h);
    };
    struct Case {
        const char* name;
        std::string value;
        bool decodes;
    };
    const std::vector<Case> cases = {
        {"shipped cost", value("ln=15,r=8,p=1"), true},
        {"cheaper cost", value("ln=10,r=1,p=1"), true},
        {"4x memory and work", value("ln=17,r=8,p=1"), true},
        {"8x memory", value("ln=18,r=8,p=1"), false},
        {"4x work through p", value("ln=15,r=8,p=4"), true},
        {"5x work through p", value("ln=15,r=8,p=5"), false},
        {"4x through r", value("ln=15,r=32,p=1"), true},
        {"beyond through r", value("ln=15,r=33,p=1"), false},
        {"4x through N and r", value("ln=16,r=16,p=1"), true},
        {"huge ln", value("ln=63,r=8,p=1"), false},
        {"ln past 64 bits", value("ln=64,r=8,p=1"), false},
        {"largest r", value("ln=1,r=4294967295,p=1"), false},
        {"largest p", value("ln=1,r=1,p=4294967295"), false},
        {"number past 32 bits", value("ln=15,r=4294967304,p=1"), false},
        {"eleven digits", value("ln=15,r=8,p=00000000001"), false},
        {"ln 0", value("ln=0,r=8,p=1"), false},
        {"r 0", value("ln=15,r=0,p=1"), false},
        {"p 0", value("ln=15,r=8,p=0"), false},
        {"leading zero", value("ln=015,r=8,p=1"), false},
        {"sign", value("ln=+15,r=8,p=1"), false},
        {"negative", value("ln=-1,r=8,p=1"), false},
        {"blank", value("ln=15, r=8,p=1"), false},
        {"missing p", value("ln=15,r=8"), false},
        {"other order", value("ln=15,p=1,r=8"), false},
        {"extra parameter", value("ln=15,r=8,p=1,x=1"), false},
        {"names in capitals", value("LN=15,R=8,P=1"), false},
        {"marker only", "$scrypt$", false},
        {"no hash", "$scrypt$ln=15,r=8,p=1$" + salt, false},
        {"empty hash", "$scrypt$ln=15,r=8,p=1$" + salt + "$", false},
        {"salt of 15 bytes", value("ln=15,r=8,p=1", std::string(20, 'A')), false},
        {"salt of 17 bytes", value("ln=15,r=8,p=1", std::string(23, 'A')), false},
        {"hash of 31 bytes", value("ln=15,r=8,p=1", "", std::string(42, 'A')), false},
        {"hash of 33 bytes", value("ln=15,r=8,p=1", "", std::string(44, 'A')), false},
        {"padded salt", value("ln=15,r=8,p=1", salt + "=="), false},
        {"spare bits set", value("ln=15,r=8,p=1", std::string(21, 'A') + "B"), false},
        {"character outside base64", value("ln=15,r=8,p=1", std::string(21, 'A') + "!"), false},
        {"URL-safe alphabet", value("ln=15,r=8,p=1", "", std::string(42, 'A') + "-"), false},
        {"trailing blank", value("ln=15,r=8,p=1") + " ", false},
        {"extra field", value("ln=15,r=8,p=1") + "$", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<PasswordDigest> digest = DecodeDigestForm(c.value);
        EXPECT_EQ(digest.has_value(), c.decodes);
        if (digest) {
            EXPECT_EQ(EncodeDigestForm(*digest), c.value) << "one spelling per value";
        }
    }
}

// ---------------------------------------------------------------------------------------
// The store over real files.

// The file's content with each digest-form value (up to its line end) replaced by
// "<digest>"; each one replaced must be a fresh store's: decodable, at the shipped cost.
std::string MaskDigests(std::string content) {
    for (std::size_t at; (at = content.find(kDigestMarker)) != std::string::npos;) {
        const std::size_t end = content.find_first_of("\r\n", at);
        const std::string value = content.substr(at, end == std::string::npos ? end : end - at);
        const auto digest = DecodeDigestForm(value);
        EXPECT_TRUE(digest.has_value()) << value;
        EXPECT_TRUE(value.starts_with("$scrypt$" + CostText(kStoreCost) + "$")) << value;
        content.replace(at, value.size(), "<digest>");
    }
    return content;
}

TEST(PasswordStore, ChecksAndStoresThroughEveryKindOfSettingsFile) {
    enum class Kind { File, NoFile, Folder, DanglingLink };
    struct Case {
        const char* name;
        Kind kind;
        std::string content;  // UTF-8; "{D}" stands for the digest of "B7654321"
        std::string stored;   // what ReadProgramPassword gives, UTF-8
        std::vector<std::string> rejected;
        std::vector<std::string> accepted;
        std::optional<std::string> afterCheck;  // after the accepted checks; nullopt: untouched
        std::optional<std::string> afterStore;  // nullopt: the store fails and nothing changes
        std::string fileName = "vorna.DAT";
        AbsentSettings absent = kFresh;
    };
    const std::string plain = "[密码]\r\n状态=A1234567\r\n";
    const std::string plainDigest = "[密码]\r\n状态=<digest>\r\n摘要=scrypt\r\n";
    const std::string salt(22, 'A'), hash(43, 'A');
    // Comments, other sections and keys (one of them "状态"), no final line end.
    const auto amongOthers = [](const std::string& value) {
        return "; 岚岫\r\n[其他]\r\n状态=B7654321\r\n\r\n[密码]\r\n甲=1\r\n状态=" + value +
               "\r\n乙=2\r\n[后]\r\nx=y";
    };
    // What a store makes of it: the digest, and the key that keeps plain values out.
    std::string amongOthersStored = amongOthers("<digest>");
    amongOthersStored.replace(amongOthersStored.find("乙=2\r\n"), 7, "乙=2\r\n摘要=scrypt\r\n");
    const std::vector<Case> cases = {
        {"no file", Kind::NoFile, "", "", {"A1234567", " "}, {""}, std::nullopt, plainDigest},
        {"no file, on a program that had one",
         Kind::NoFile,
         "",
         "",
         {"", "A1234567"},
         {},
         std::nullopt,
         plainDigest,
         "vorna.DAT",
         AbsentSettings::NoPassword},
        // A file without a well-formed entry is damage, never "no password".
        {"empty file", Kind::File, "", "", {"", "A1234567"}, {}, std::nullopt, plainDigest},
        {"plain among other sections, CRLF",
         Kind::File,
         amongOthers("A1234567"),
         "A1234567",
         {"a1234567", "A1234567 ", " A1234567", "A123456", "B7654321", ""},
         {"A1234567"},
         amongOthersStored,
         amongOthersStored},
        {"plain, LF, no final line end",
         Kind::File,
         "[密码]\n状态=A1234567",
         "A1234567",
         {""},
         {"A1234567"},
         "[密码]\n状态=<digest>\n摘要=scrypt",
         "[密码]\n状态=<digest>\n摘要=scrypt"},
        {"file named in another case",
         Kind::File,
         plain,
         "A1234567",
         {"a1234567"},
         {"A1234567"},
         plainDigest,
         plainDigest,
         "VORNA.dat"},
        {"quoted value",
         Kind::File,
         "[密码]\r\n状态=\"A1234567\"\r\n",
         "A1234567",
         {"\"A1234567\""},
         {"A1234567"},
         plainDigest,
         plainDigest},
        {"blanks around names and value",
         Kind::File,
         " [ 密码 ] \r\n  状态 =  A1234567 \t\r\n",
         "A1234567",
         {" A1234567", "A1234567 \t"},
         {"A1234567"},
         " [ 密码 ] \r\n  状态 =  <digest>\r\n摘要=scrypt\r\n",
         " [ 密码 ] \r\n  状态 =  <digest>\r\n摘要=scrypt\r\n"},
        {"GBK value",
         Kind::File,
         "[密码]\r\n状态=岚岫加密\r\n",
         "岚岫加密",
         {"岚岫", ""},
         {"岚岫加密"},
         plainDigest,
         plainDigest},
        // Values that damage leaves: none of them is a password, the empty one least of all.
        {"empty value", Kind::File, "[密码]\r\n状态=\r\n", "", {"x", ""}, {}, std::nullopt,
         plainDigest},
        {"blank value", Kind::File, "[密码]\r\n状态= \t \r\n", "", {"", " "}, {}, std::nullopt,
         "[密码]\r\n状态= \t <digest>\r\n摘要=scrypt\r\n"},
        {"quoted empty value", Kind::File, "[密码]\r\n状态=\"\"\r\n", "", {"", "\"\""}, {},
         std::nullopt, plainDigest},
        {"zero byte first", Kind::File, std::string("[密码]\r\n状态=\0ab\r\n", 22), "",
         {"", "ab"}, {}, std::nullopt, plainDigest},
        {"the start of the marker", Kind::File, "[密码]\r\n状态=$scr\r\n", "$scr",
         {"", "$scr"}, {}, std::nullopt, plainDigest},
        {"plain value where a digest was stored", Kind::File,
         "[密码]\r\n状态=A1234567\r\n摘要=scrypt\r\n", "A1234567", {"", "A1234567"}, {},
         std::nullopt, plainDigest},
        {"damaged digest where a digest was stored", Kind::File,
         "[密码]\r\n状态=xscrypt$ln=15,r=8,p=1$" + salt + "$" + hash + "\r\n摘要=scrypt\r\n",
         "xscrypt$ln=15,r=8,p=1$" + salt + "$" + hash,
         {"", "xscrypt$ln=15,r=8,p=1$" + salt + "$" + hash}, {}, std::nullopt, plainDigest},
        {"marker in capitals is plain",
         Kind::File,
         "[密码]\r\n状态=$SCRYPT$x\r\n",
         "$SCRYPT$x",
         {"$scrypt$x"},
         {"$SCRYPT$x"},
         plainDigest,
         plainDigest},
        {"section without the key",
         Kind::File,
         "[密码]\r\n甲=1\r\n",
         "",
         {"", "A1234567"},
         {},
         std::nullopt,
         "[密码]\r\n甲=1\r\n状态=<digest>\r\n摘要=scrypt\r\n"},
        {"key in another section only",
         Kind::File,
         "[其他]\r\n状态=A1234567\r\n",
         "",
         {"", "A1234567"},
         {},
         std::nullopt,
         "[其他]\r\n状态=A1234567\r\n[密码]\r\n状态=<digest>\r\n摘要=scrypt\r\n"},
        {"empty section ahead of the real one",
         Kind::File,
         "[密码]\r\n[密码]\r\n状态=A1234567\r\n",
         "",
         {"", "A1234567"},
         {},
         std::nullopt,
         "[密码]\r\n状态=<digest>\r\n摘要=scrypt\r\n[密码]\r\n状态=A1234567\r\n"},
        {"section name off by one byte",
         Kind::File,
         "[密马]\r\n状态=A1234567\r\n",
         "",
         {"", "A1234567"},
         {},
         std::nullopt,
         "[密马]\r\n状态=A1234567\r\n[密码]\r\n状态=<digest>\r\n摘要=scrypt\r\n"},
        {"UTF-8 mark before a good file",
         Kind::File,
         "{BOM}" + plain,
         "A1234567",
         {"", "a1234567"},
         {"A1234567"},
         "{BOM}" + plainDigest,
         "{BOM}" + plainDigest},
        {"dangling link", Kind::DanglingLink, "", "", {"", "A1234567"}, {}, std::nullopt,
         std::nullopt},
        {"digest form, its own cost",
         Kind::File,
         "[密码]\r\n状态={D}\r\n",
         "{D}",
         {"b7654321", "B7654321 ", "", "{D}"},
         {"B7654321"},
         std::nullopt,
         plainDigest},
        {"digest form asking too much",
         Kind::File,
         "[密码]\r\n状态=$scrypt$ln=40,r=8,p=1$" + salt + "$" + hash + "\r\n",
         "$scrypt$ln=40,r=8,p=1$" + salt + "$" + hash,
         {"", "B7654321", "$scrypt$ln=40,r=8,p=1$" + salt + "$" + hash},
         {},
         std::nullopt,
         plainDigest},
        {"digest form with bad base64",
         Kind::File,
         "[密码]\r\n状态=$scrypt$ln=15,r=8,p=1$" + salt + "$!" + hash.substr(1) + "\r\n",
         "$scrypt$ln=15,r=8,p=1$" + salt + "$!" + hash.substr(1),
         {"", "B7654321"},
         {},
         std::nullopt,
         plainDigest},
        {"marker and nothing else",
         Kind::File,
         "[密码]\r\n状态=$scrypt$\r\n",
         "$scrypt$",
         {"", "$scrypt$"},
         {},
         std::nullopt,
         plainDigest},
        {"folder in the file's place",
         Kind::Folder,
         "",
         "",
         {"", "A1234567"},
         {},
         std::nullopt,
         std::nullopt},
    };

    const std::string digestOfB = IndependentDigest("B7654321", {14, 8, 1}, 'b');
    // "{D}" stands for a digest, "{BOM}" for the bytes of a UTF-8 byte-order mark.
    const auto expand = [&](std::string utf8) {
        for (std::size_t at; (at = utf8.find("{D}")) != std::string::npos;) {
            utf8.replace(at, 3, digestOfB);
        }
        Text bytes = G(utf8);
        if (bytes.starts_with("{BOM}")) bytes.replace(0, 5, "\xEF\xBB\xBF");
        return bytes;
    };
    const Text newPassword = G("新密码");

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
#ifdef _WIN32
        // The C++ library makes no symbolic links on Windows.
        if (c.kind == Kind::DanglingLink) continue;
#endif
        TempDir dir;
        const fs::path file = dir.path() / c.fileName;
        if (c.kind == Kind::File) WriteBytes(file, expand(c.content));
        if (c.kind == Kind::Folder) fs::create_directory(file);
        if (c.kind == Kind::DanglingLink) fs::create_symlink(dir.path() / "gone", file);
        const std::optional<std::string> before = FileBytes(file);

        EXPECT_EQ(ReadProgramPassword(dir.path()), expand(c.stored));
        for (const std::string& typed : c.rejected) {
            EXPECT_FALSE(VerifyProgramPassword(dir.path(), expand(typed), c.absent)) << typed;
        }
        EXPECT_EQ(FileBytes(file), before) << "a rejected check wrote the file";
        for (const std::string& typed : c.accepted) {
            EXPECT_TRUE(VerifyProgramPassword(dir.path(), expand(typed), c.absent)) << typed;
        }
        if (c.afterCheck) {
            ASSERT_TRUE(FileBytes(file).has_value());
            EXPECT_EQ(MaskDigests(*FileBytes(file)), expand(*c.afterCheck));
        } else {
            EXPECT_EQ(FileBytes(file), before);
        }

        const bool stored = StoreProgramPassword(dir.path(), newPassword);
        EXPECT_EQ(stored, c.afterStore.has_value());
        if (c.afterStore) {
            ASSERT_TRUE(FileBytes(file).has_value());
            EXPECT_EQ(MaskDigests(*FileBytes(file)), expand(*c.afterStore));
            EXPECT_TRUE(VerifyProgramPassword(dir.path(), newPassword, kFresh));
            EXPECT_EQ(FilesIn(dir.path()), std::vector<std::string>{c.fileName});
        } else {
            EXPECT_EQ(FileBytes(file), before);
            EXPECT_EQ(c.kind == Kind::Folder, fs::is_directory(file));
            EXPECT_EQ(c.kind == Kind::DanglingLink, fs::is_symlink(file));
            EXPECT_FALSE(VerifyProgramPassword(dir.path(), newPassword, kFresh));
        }
    }
}

TEST(PasswordStore, DamagedAndOversizedFilesMatchNoPassword) {
    const std::string good = G("[密码]\r\n状态=A1234567\r\n");
    std::string random(4096, '\0');
    std::uint32_t state = 2463534242u;  // xorshift: the same bytes on every run
    for (char& byte : random) {
        state ^= state << 13, state ^= state >> 17, state ^= state << 5;
        byte = static_cast<char>(state);
    }
    // A comment line pads a good file to the size wanted.
    const auto padded = [&](std::size_t size) {
        const std::string head = ";";
        return head + std::string(size - head.size() - 2 - good.size(), 'x') + "\r\n" + good;
    };
    struct Case {
        const char* name;
        std::string content;
        bool acceptsGood;
    };
    const std::vector<Case> cases = {
        {"4 KiB of random bytes", random, false},
        {"names in UTF-8", "[密码]\r\n状态=A1234567\r\n", false},
        {"largest file read", padded(kMaxSettingsFileSize), true},
        {"one byte too big", padded(kMaxSettingsFileSize + 1), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteBytes(dir.path() / "vorna.DAT", c.content);
        EXPECT_FALSE(VerifyProgramPassword(dir.path(), "", kFresh));
        EXPECT_EQ(VerifyProgramPassword(dir.path(), "A1234567", kFresh), c.acceptsGood);
        // The plain value's rewrite in the digest form would pass the bound: it is not
        // made, and the file stays readable.
        EXPECT_EQ(VerifyProgramPassword(dir.path(), "A1234567", kFresh), c.acceptsGood);
        EXPECT_EQ(FileBytes(dir.path() / "vorna.DAT"), c.content);
    }

    // A file too big is neither read nor replaced by a store.
    TempDir dir;
    const std::string big = padded(kMaxSettingsFileSize + 1);
    WriteBytes(dir.path() / "vorna.DAT", big);
    EXPECT_FALSE(StoreProgramPassword(dir.path(), "B7654321"));
    EXPECT_EQ(FileBytes(dir.path() / "vorna.DAT"), big);
}

// A stored digest damaged by one byte (replaced, inserted, deleted) or cut short: what
// is left never opens with the empty password, with the damaged value typed in (it is
// in a file that others may have read) nor with any beginning of "$scrypt$". Values that
// still decode are digests of their own, out of reach without the password.
TEST(PasswordStore, ADamagedDigestOpensNothing) {
    TempDir dir;
    ASSERT_TRUE(StoreProgramPassword(dir.path(), "B7654321"));
    const fs::path file = dir.path() / "vorna.DAT";
    const std::string stored = *FileBytes(file);
    const std::string head = G("[密码]\r\n状态=");
    const std::size_t at = stored.find(head);
    ASSERT_NE(at, std::string::npos);
    const std::size_t begin = at + head.size();
    const std::size_t end = stored.find("\r\n", begin);
    const std::string digest = stored.substr(begin, end - begin);
    ASSERT_TRUE(DecodeDigestForm(digest));

    const std::string bytes = std::string("\0 \t\"'$=;[]\r\nAsx\xff", 16);
    std::vector<std::string> damaged;
    for (std::size_t i = 0; i <= digest.size(); ++i) {
        damaged.push_back(digest.substr(0, i));
        if (i < digest.size()) damaged.push_back(digest.substr(0, i) + digest.substr(i + 1));
        for (char b : bytes) {
            damaged.push_back(digest.substr(0, i) + b + digest.substr(i));
            if (i < digest.size()) damaged.push_back(digest.substr(0, i) + b + digest.substr(i + 1));
        }
    }
    std::vector<std::string> typed = {""};
    for (std::size_t n = 1; n <= kDigestMarker.size(); ++n)
        typed.emplace_back(kDigestMarker.substr(0, n));
    int checked = 0;
    for (const std::string& value : damaged) {
        if (DecodeDigestForm(value)) continue;
        WriteBytes(file, stored.substr(0, begin) + value + stored.substr(end));
        const Text readBack = ReadProgramPassword(dir.path());
        for (const Text& attempt : typed)
            EXPECT_FALSE(VerifyProgramPassword(dir.path(), attempt, kFresh)) << value;
        if (!readBack.empty()) {
            EXPECT_FALSE(VerifyProgramPassword(dir.path(), readBack, kFresh)) << value;
        }
        ++checked;
    }
    EXPECT_GT(checked, 1000);
}

TEST(PasswordStore, EachStoreDrawsAFreshSaltAndTheLastStoreWins) {
    TempDir dir;
    const Text password = G("岚岫 Pass1");
    ASSERT_TRUE(StoreProgramPassword(dir.path(), password));
    const Text first = ReadProgramPassword(dir.path());
    ASSERT_TRUE(StoreProgramPassword(dir.path(), password));
    const Text second = ReadProgramPassword(dir.path());
    EXPECT_NE(first, second);
    EXPECT_TRUE(VerifyProgramPassword(dir.path(), password, kFresh));

    // The stored value is scrypt of the password's GBK bytes under the salt it carries,
    // at the shipped cost: recomputed here with OpenSSL and Qt alone.
    const QList<QByteArray> fields = QByteArray::fromStdString(first).split('$');
    ASSERT_EQ(fields.size(), 5);
    EXPECT_EQ(fields[1], "scrypt");
    EXPECT_EQ(fields[2].toStdString(), CostText(kStoreCost));
    const QByteArray salt = QByteArray::fromBase64(fields[3]);
    ASSERT_EQ(salt.size(), 16);
    unsigned char hash[32];
    ASSERT_EQ(EVP_PBE_scrypt(password.data(), password.size(),
                             reinterpret_cast<const unsigned char*>(salt.data()), 16,
                             std::uint64_t{1} << kStoreCost.ln, kStoreCost.r, kStoreCost.p,
                             256u << 20, hash, sizeof hash),
              1);
    EXPECT_EQ(QByteArray::fromBase64(fields[4]), QByteArray(reinterpret_cast<char*>(hash), 32));

    // The first value still verifies when put back.
    const fs::path file = SettingsFilePath(dir.path());
    ASSERT_TRUE(WriteIniValue(file, G("密码"), G("状态"), first));
    EXPECT_TRUE(VerifyProgramPassword(dir.path(), password, kFresh));

    // A new password takes effect at once; the old one stops working.
    ASSERT_TRUE(StoreProgramPassword(dir.path(), "B7654321"));
    EXPECT_TRUE(VerifyProgramPassword(dir.path(), "B7654321", kFresh));
    EXPECT_FALSE(VerifyProgramPassword(dir.path(), password, kFresh));
}

TEST(PasswordStore, AFailedWriteLeavesTheStoredPasswordAsItWas) {
    TempDir dir;
    const Text plain = G("[密码]\r\n状态=A1234567\r\n");
    WriteBytes(dir.path() / "vorna.DAT", plain);
    if constexpr (kCanLimitFileSize) {
        // Writes past 16 bytes fail, as on a full disk.
        FileSizeLimit limit(16);
        EXPECT_FALSE(StoreProgramPassword(dir.path(), "B7654321"));
        EXPECT_EQ(FileBytes(dir.path() / "vorna.DAT"), plain);
        // The plain value matches; its rewrite in the digest form fails, the check stands.
        EXPECT_TRUE(VerifyProgramPassword(dir.path(), "A1234567", kFresh));
        EXPECT_EQ(FileBytes(dir.path() / "vorna.DAT"), plain);
    }
    EXPECT_EQ(FilesIn(dir.path()), std::vector<std::string>{"vorna.DAT"}) << "temporary file left";
    EXPECT_FALSE(VerifyProgramPassword(dir.path(), "B7654321", kFresh));

    // A program directory under a plain file: nothing can be written there, and the
    // missing settings file still reads as the empty password.
    const fs::path underFile = dir.path() / "vorna.DAT" / "sub";
    EXPECT_FALSE(StoreProgramPassword(underFile, "B7654321"));
    EXPECT_TRUE(VerifyProgramPassword(underFile, "", kFresh));
    EXPECT_FALSE(VerifyProgramPassword(underFile, "B7654321", kFresh));
}

// The settings fuzzer's corpus: a seed's name tells the reading it must give before the
// first '-' (found, noentry, unreadable); every input must keep the fuzz promises.
TEST(SettingsFile, FuzzCorpusKeepsItsPromises) {
    TempDir dir;
    const std::vector<std::pair<std::string, IniRead>> prefixes = {
        {"found", IniRead::Found}, {"noentry", IniRead::NoEntry}, {"unreadable", IniRead::Unreadable}};
    int named = 0;
    for (const auto& entry : fs::directory_iterator(LANXIU_FIXTURES "/settings_corpus")) {
        const std::string name = entry.path().filename().string();
        SCOPED_TRACE(name);
        const ByteBuffer input = test::ReadFile(entry.path());
        const fuzz::SettingsOutcome outcome =
            fuzz::RunSettingsInput(input.data(), input.size(), dir.path() / "vorna.DAT");
        EXPECT_EQ(outcome.violation, nullptr) << outcome.violation;
        for (const auto& [prefix, read] : prefixes) {
            if (name.substr(0, name.find('-')) != prefix) continue;
            ++named;
            EXPECT_EQ(static_cast<int>(outcome.read), static_cast<int>(read));
            // Only an entry that is there can match a password: nothing else opens.
            if (read != IniRead::Found) {
                EXPECT_FALSE(VerifyProgramPassword(dir.path(), "", kFresh));
            }
        }
    }
    EXPECT_GE(named, 16) << "the named seeds are missing from the corpus";
}

}  // namespace
}  // namespace lanxiu
