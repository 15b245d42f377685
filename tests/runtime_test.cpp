// The data-protection services: the data cipher, the digest and the enciphered file
// stream.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/params.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

#include "filecrypt/cipher_file_path.h"
#include "runtime/cipher_file.h"
#include "runtime/crypto_core.h"
#include "runtime/data_protection.h"
#include "tests/crypto_test_support.h"

namespace lanxiu {
namespace {

using test::Bytes;
using test::FromHex;
using test::RandomBytes;
using test::TempDir;

// Cheap scrypt (N = 16) so that tests open streams by the hundred.
constexpr int kCheapLevel = -10;

const Text kGbkKey = "\xe1\xb0\xe1\xb6 key";  // "岚岫 key" in GBK

TEST(CipherData, RoundTripsEveryDataAndKey) {
    const std::vector<Text> keys = {
        "", " ", "a", kGbkKey, Text(1000, '\xa3'), " r7T2w9K4m6Z\xa3\xbb\xa3\xba="};
    for (std::size_t size : {0, 1, 15, 16, 17, 4095, 65537, 200001}) {
        const ByteBuffer data = RandomBytes(size, size);
        for (const Text& key : keys) {
            SCOPED_TRACE("size " + std::to_string(size) + ", key of " + std::to_string(key.size()) +
                         " bytes");
            const ByteBuffer enciphered = CipherData(data, key);
            ASSERT_EQ(enciphered.size(), size + kCipherDataOverhead);
            EXPECT_EQ(CipherData(data, key), enciphered) << "not a pure function";
            const auto back = DecipherData(enciphered, key);
            ASSERT_TRUE(back.has_value());
            EXPECT_EQ(*back, data);
        }
    }
}

// The construction is a stored format: containers and USB passwords depend on these
// bytes. Worked out independently with Python's hmac (HKDF-SHA-256) and `openssl enc
// -aes-256-ctr`, as docs/container-format.md describes it.
TEST(CipherData, MatchesTheDocumentedConstruction) {
    ByteBuffer data(40);
    for (int i = 0; i < 40; ++i) data[i] = static_cast<std::uint8_t>(i);
    EXPECT_EQ(CipherData(data, kGbkKey),
              FromHex("29522ae7ebc7e793a06d3ab5f0175fa83d1333d13d10ff8764cbefd3272ea3c6"
                      "958807ba0d2f45af7bc97ab24628fb966cf37fabeba855c5"));
    EXPECT_EQ(CipherData({}, ""), FromHex("6b3de9994855f2df223a6f5ec4eeb7c8"));
}

// The construction of docs/container-format.md, spelled out with OpenSSL directly: one
// HKDF, one AES-256-CTR pass. Large buffers take the two-core path of CipherData.
ByteBuffer ReferenceCipherData(const ByteBuffer& data, const Text& key) {
    std::uint8_t okm[64];
    EVP_KDF* kdf = EVP_KDF_fetch(nullptr, "HKDF", nullptr);
    EVP_KDF_CTX* ctx = EVP_KDF_CTX_new(kdf);
    char digest[] = "SHA256";
    char salt[] = "lanxiu CipherData v1";
    char info[] = "AES-256-CTR key, counter block, key check";
    Text ikm = key + '\1';  // never an empty octet string
    OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string("digest", digest, 0),
                           OSSL_PARAM_construct_octet_string("key", ikm.data(), key.size()),
                           OSSL_PARAM_construct_octet_string("salt", salt, sizeof salt - 1),
                           OSSL_PARAM_construct_octet_string("info", info, sizeof info - 1),
                           OSSL_PARAM_construct_end()};
    EXPECT_EQ(EVP_KDF_derive(ctx, okm, sizeof okm, params), 1);
    EVP_KDF_CTX_free(ctx);
    EVP_KDF_free(kdf);

    ByteBuffer out(data.size() + 16);
    EVP_CIPHER_CTX* aes = EVP_CIPHER_CTX_new();
    int len = 0;
    EXPECT_EQ(EVP_EncryptInit_ex(aes, EVP_aes_256_ctr(), nullptr, okm, okm + 32), 1);
    std::size_t done = 0;
    while (done < data.size()) {  // EVP takes int lengths
        const int piece = static_cast<int>(std::min<std::size_t>(data.size() - done, 1 << 30));
        EXPECT_EQ(EVP_EncryptUpdate(aes, out.data() + done, &len, data.data() + done, piece), 1);
        done += piece;
    }
    EVP_CIPHER_CTX_free(aes);
    std::copy(okm + 48, okm + 64, out.begin() + static_cast<std::ptrdiff_t>(data.size()));
    return out;
}

TEST(CipherData, AgreesWithAPlainReferenceAtEverySize) {
    for (std::size_t size : {0u, 40u, 8u << 20, (9u << 20) + 5}) {
        const ByteBuffer data = RandomBytes(size, 99);
        EXPECT_EQ(CipherData(data, kGbkKey), ReferenceCipherData(data, kGbkKey)) << size;
    }
    EXPECT_EQ(CipherData({}, ""), ReferenceCipherData({}, ""));
}

TEST(CipherData, KeyEndsAtItsFirstZeroByte) {
    const ByteBuffer data = Bytes("same key");
    EXPECT_EQ(CipherData(data, Text("ab\0cd", 5)), CipherData(data, "ab"));
    EXPECT_NE(CipherData(data, "ab"), CipherData(data, "abc"));
}

TEST(DecipherData, RefusesDataOfAnotherKeyOrTooShort) {
    const ByteBuffer enciphered = CipherData(Bytes("secret"), "key one");
    EXPECT_FALSE(DecipherData(enciphered, "key two").has_value());
    EXPECT_FALSE(DecipherData(enciphered, "Key one").has_value());
    EXPECT_FALSE(DecipherData(ByteBuffer(15, 0), "key one").has_value());
    EXPECT_FALSE(DecipherData({}, "").has_value());
}

TEST(CipherDataLayers, EqualsOneLayerAfterAnotherAndStaysInPlace) {
    const std::string_view keys[] = {"first", kGbkKey, ""};
    for (std::size_t size : {0, 1, 33, 16 * 1024, 16 * 1024 + 5, 100000}) {
        SCOPED_TRACE("size " + std::to_string(size));
        const ByteBuffer data = RandomBytes(size, 7);
        const ByteBuffer expected =
            CipherData(CipherData(CipherData(data, Text(keys[0])), Text(keys[1])), Text(keys[2]));

        ByteBuffer layered;
        layered.reserve(size + 3 * kCipherDataOverhead);
        layered = data;
        layered.reserve(size + 3 * kCipherDataOverhead);
        const std::uint8_t* where = layered.data();
        CipherDataLayers(layered, keys);
        EXPECT_EQ(layered, expected);
        EXPECT_EQ(layered.data(), where) << "reallocated despite the spare capacity";

        ASSERT_TRUE(DecipherDataLayers(layered, keys));
        EXPECT_EQ(layered, data);
    }
}

TEST(CipherDataLayers, AFailedKeyCheckLeavesTheDataUnchanged) {
    const std::string_view keys[] = {"one", "two", "three"};
    ByteBuffer data = RandomBytes(5000, 3);
    CipherDataLayers(data, keys);
    const ByteBuffer before = data;
    // Any one key wrong, the outermost included, is refused before a byte changes.
    for (int wrong = 0; wrong < 3; ++wrong) {
        std::string_view other[] = {"one", "two", "three"};
        other[wrong] = "other";
        EXPECT_FALSE(DecipherDataLayers(data, other)) << "key " << wrong;
        EXPECT_EQ(data, before);
    }
}

TEST(DataDigest, IsHexOfTheFirstHalfOfSha256) {
    EXPECT_EQ(DataDigest(Bytes("abc")), "ba7816bf8f01cfea414140de5dae2223");
    EXPECT_EQ(DataDigest(ByteBuffer{}), "e3b0c44298fc1c149afbf4c8996fb924");
    for (std::size_t size : {1, 64, 1000}) {
        const Text digest = DataDigest(RandomBytes(size, size));
        EXPECT_EQ(digest.size(), 32u);
        EXPECT_EQ(digest.find('\0'), Text::npos);
    }
    EXPECT_TRUE(DigestsEqual("ab", "ab"));
    EXPECT_FALSE(DigestsEqual("ab", "ac"));
    EXPECT_FALSE(DigestsEqual("ab", "abc"));
}

// ------------------------------------------------------------------------ CipherFile

// A ByteBuffer record, read as the container's reader reads its payload: the length,
// bounded by the stream, then the bytes.
ByteBuffer ReadRecord(FileNumber file) {
    ByteBuffer bytes(static_cast<std::size_t>(ReadByteBufferLength(file)));
    bytes.resize(ReadBytes(file, bytes));
    return bytes;
}

class CipherFileTest : public ::testing::Test {
protected:
    TempDir dir_;
    std::filesystem::path path_ = dir_.path() / "stream.bin";
};

TEST_F(CipherFileTest, RecordsComeBackInOrderAsWritten) {
    const ByteBuffer big = RandomBytes(200000, 1);  // spans four chunks
    const FileNumber out = OpenCipherFile(path_, kCipherFileWrite, kGbkKey, kCheapLevel);
    ASSERT_NE(out, 0);
    EXPECT_TRUE(WriteInt32(out, INT_MIN));
    EXPECT_TRUE(WriteText(out, "text"));
    EXPECT_TRUE(WriteInt32(out, -1));
    EXPECT_TRUE(WriteByteBuffer(out, {}));
    EXPECT_TRUE(WriteText(out, Text("cut\0here", 8)));  // a Text ends at its zero byte
    EXPECT_TRUE(WriteByteBuffer(out, big));
    EXPECT_TRUE(WriteInt32(out, 0x05595C00));
    ASSERT_EQ(CloseCipherFile(out), CipherFileStatus::Intact);

    const FileNumber in = OpenCipherFile(path_, kCipherFileRead, kGbkKey, kCheapLevel);
    ASSERT_NE(in, 0);
    EXPECT_EQ(GetCipherFileStatus(in), CipherFileStatus::Intact);
    EXPECT_EQ(ReadInt32(in), INT_MIN);
    EXPECT_EQ(ReadText(in, 4), "text");
    EXPECT_EQ(ReadInt32(in), -1);
    EXPECT_EQ(ReadRecord(in), ByteBuffer{});
    EXPECT_EQ(ReadText(in, 3), "cut");
    EXPECT_EQ(ReadRecord(in), big);
    EXPECT_FALSE(CipherFileAtEnd(in));
    EXPECT_EQ(ReadInt32(in), 0x05595C00);
    EXPECT_TRUE(CipherFileAtEnd(in));
    EXPECT_EQ(CloseCipherFile(in), CipherFileStatus::Intact);
}

// The last chunk carries its own flag, so a stream that ends exactly on a chunk
// boundary, or holds nothing, must still read back whole.
TEST_F(CipherFileTest, EveryLengthAroundTheChunkSizeRoundTrips) {
    for (std::size_t size : {0, 1, 65535, 65536, 65537, 131072, 131073}) {
        SCOPED_TRACE("size " + std::to_string(size));
        const ByteBuffer bytes = RandomBytes(size, size + 1);
        const FileNumber out = OpenCipherFile(path_, kCipherFileWrite, "pw", kCheapLevel);
        ASSERT_NE(out, 0);
        EXPECT_TRUE(WriteBytes(out, bytes));
        ASSERT_EQ(CloseCipherFile(out), CipherFileStatus::Intact);

        const FileNumber in = OpenCipherFile(path_, kCipherFileRead, "pw", kCheapLevel);
        ASSERT_NE(in, 0);
        const Text text = ReadText(in, size);
        EXPECT_EQ(ByteBuffer(text.begin(), text.end()), bytes);
        EXPECT_TRUE(CipherFileAtEnd(in));
        // Asking for more than the stream holds is a short read, which the end tells.
        EXPECT_EQ(ReadText(in, 1), "");
        EXPECT_FALSE(CipherFileAtEnd(in));
        EXPECT_EQ(CloseCipherFile(in), CipherFileStatus::Intact);
    }
}

// A room is filled after what follows it has gone to disk; the chunks that hold it are
// sealed last, wherever the room falls.
TEST_F(CipherFileTest, AReservedRoomReadsBackWhereItWasKept) {
    struct Case {
        const char* name;
        std::size_t before;
        std::size_t room;
        std::size_t after;
    };
    const Case cases[] = {
        {"in the first chunk", 4, 32, 200000},
        {"across a chunk boundary", 65530, 20, 140000},
        {"larger than two chunks", 100, 150000, 70000},
        {"at the very end", 10, 32, 0},
        {"nothing after, in the last chunk", 65536, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ByteBuffer before = RandomBytes(c.before, 1);
        const ByteBuffer room = RandomBytes(c.room, 2);
        const ByteBuffer after = RandomBytes(c.after, 3);
        const FileNumber out = OpenCipherFile(path_, kCipherFileWrite, "pw", kCheapLevel);
        ASSERT_NE(out, 0);
        EXPECT_TRUE(WriteBytes(out, before));
        EXPECT_TRUE(ReserveBytes(out, c.room));
        EXPECT_FALSE(ReserveBytes(out, 1)) << "one room at a time";
        EXPECT_TRUE(WriteBytes(out, after));
        EXPECT_FALSE(FillReservedBytes(out, ByteBuffer(c.room + 1))) << "wrong size";
        EXPECT_TRUE(FillReservedBytes(out, room));
        ASSERT_EQ(CloseCipherFile(out), CipherFileStatus::Intact);

        const FileNumber in = OpenCipherFile(path_, kCipherFileRead, "pw", kCheapLevel);
        const Text all = ReadText(in, c.before + c.room + c.after);
        EXPECT_TRUE(CipherFileAtEnd(in));
        (void)CloseCipherFile(in);
        ByteBuffer expected = before;
        expected.insert(expected.end(), room.begin(), room.end());
        expected.insert(expected.end(), after.begin(), after.end());
        EXPECT_EQ(ByteBuffer(all.begin(), all.end()), expected);
    }
}

TEST_F(CipherFileTest, ARoomNeverFilledFailsTheClose) {
    ASSERT_TRUE(test::WriteFile(path_, Bytes("old content")));
    const FileNumber out = OpenCipherFile(path_, kCipherFileWrite, "pw", kCheapLevel);
    ASSERT_NE(out, 0);
    EXPECT_TRUE(ReserveBytes(out, 32));
    EXPECT_TRUE(WriteBytes(out, RandomBytes(100000, 4)));
    EXPECT_NE(CloseCipherFile(out), CipherFileStatus::Intact);
    EXPECT_EQ(test::ReadFile(path_), Bytes("old content"));
}

TEST_F(CipherFileTest, AFailedOpenGivesZero) {
    ASSERT_TRUE(test::WriteFile(dir_.path() / "plain", Bytes("x")));
    struct Case {
        const char* name;
        std::filesystem::path path;
        int mode;
        int level;
    };
    const Case cases[] = {
        {"read a missing file", dir_.path() / "missing", kCipherFileRead, kCheapLevel},
        {"read a folder", dir_.path(), kCipherFileRead, kCheapLevel},
        {"write into a missing folder", dir_.path() / "no" / "file", kCipherFileWrite, kCheapLevel},
        {"write over a folder", dir_.path(), kCipherFileWrite, kCheapLevel},
        {"write under a plain file", dir_.path() / "plain" / "file", kCipherFileWrite, kCheapLevel},
        {"unknown mode", path_, 2, kCheapLevel},
        {"level too high", path_, kCipherFileWrite, kMaxCipherFileLevel + 1},
        {"level too low", path_, kCipherFileWrite, kMinCipherFileLevel - 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OpenCipherFile(c.path, c.mode, "pw", c.level), 0) << c.name;
    }
    EXPECT_FALSE(std::filesystem::exists(dir_.path() / "no"));
    EXPECT_FALSE(std::filesystem::exists(path_));
}

TEST_F(CipherFileTest, ReadsPastTheEndReturnValuesAndLeaveTheStreamIntact) {
    const FileNumber out = OpenCipherFile(path_, kCipherFileWrite, "", kCheapLevel);
    ASSERT_NE(out, 0);
    EXPECT_TRUE(WriteText(out, "ab"));
    ASSERT_EQ(CloseCipherFile(out), CipherFileStatus::Intact);

    const FileNumber in = OpenCipherFile(path_, kCipherFileRead, "", kCheapLevel);
    ASSERT_NE(in, 0);
    EXPECT_EQ(ReadInt32(in), 0);  // two bytes are not an int32
    EXPECT_EQ(ReadText(in, 32), "");
    EXPECT_EQ(ReadRecord(in), ByteBuffer{});
    EXPECT_EQ(GetCipherFileStatus(in), CipherFileStatus::Intact);
    EXPECT_EQ(CloseCipherFile(in), CipherFileStatus::Intact);
}

TEST_F(CipherFileTest, AnotherPasswordIsToldApartBeforeAnyRecord) {
    const FileNumber out = OpenCipherFile(path_, kCipherFileWrite, "Secret", kCheapLevel);
    ASSERT_NE(out, 0);
    EXPECT_TRUE(WriteInt32(out, 42));
    ASSERT_EQ(CloseCipherFile(out), CipherFileStatus::Intact);

    for (const Text& other : {Text("secret"), Text(""), Text("Secret ")}) {
        const FileNumber in = OpenCipherFile(path_, kCipherFileRead, other, kCheapLevel);
        ASSERT_NE(in, 0);
        EXPECT_EQ(GetCipherFileStatus(in), CipherFileStatus::WrongPassword) << other;
        EXPECT_EQ(ReadInt32(in), 0);
        EXPECT_NE(CloseCipherFile(in), CipherFileStatus::Intact);
    }
}

TEST_F(CipherFileTest, AReaderRefusesACostAboveItsLevel) {
    const FileNumber out = OpenCipherFile(path_, kCipherFileWrite, "pw", kCheapLevel + 1);
    ASSERT_NE(out, 0);
    EXPECT_TRUE(WriteInt32(out, 42));
    ASSERT_EQ(CloseCipherFile(out), CipherFileStatus::Intact);
    const FileNumber in = OpenCipherFile(path_, kCipherFileRead, "pw", kCheapLevel);
    EXPECT_EQ(GetCipherFileStatus(in), CipherFileStatus::Damaged);
    (void)CloseCipherFile(in);
}

TEST_F(CipherFileTest, TheDestinationChangesOnlyOnASuccessfulClose) {
    ASSERT_TRUE(test::WriteFile(path_, Bytes("old content")));
    const FileNumber dropped = OpenCipherFile(path_, kCipherFileWrite, "pw", kCheapLevel);
    ASSERT_NE(dropped, 0);
    EXPECT_TRUE(WriteByteBuffer(dropped, RandomBytes(300000, 2)));
    DiscardCipherFile(dropped);
    EXPECT_EQ(test::ReadFile(path_), Bytes("old content"));
    EXPECT_EQ(test::FilesIn(dir_.path()), std::vector<std::string>{"stream.bin"});

    const FileNumber kept = OpenCipherFile(path_, kCipherFileWrite, "pw", kCheapLevel);
    ASSERT_NE(kept, 0);
    EXPECT_TRUE(WriteInt32(kept, 7));
    ASSERT_EQ(CloseCipherFile(kept), CipherFileStatus::Intact);
    const FileNumber in = OpenCipherFile(path_, kCipherFileRead, "pw", kCheapLevel);
    EXPECT_EQ(ReadInt32(in), 7);
    EXPECT_TRUE(CipherFileAtEnd(in));
    (void)CloseCipherFile(in);
    EXPECT_EQ(test::FilesIn(dir_.path()), std::vector<std::string>{"stream.bin"});
}

TEST_F(CipherFileTest, AWriteThatTheDiskRefusesFailsTheClose) {
    if (!test::kCanLimitFileSize) GTEST_SKIP() << "no file-size limit to fill the disk with";
    ASSERT_TRUE(test::WriteFile(path_, Bytes("old content")));
    const FileNumber out = OpenCipherFile(path_, kCipherFileWrite, "pw", kCheapLevel);
    ASSERT_NE(out, 0);
    {
        test::FileSizeLimit limit(100 * 1024);  // the disk is full after 100 KiB
        (void)WriteByteBuffer(out, RandomBytes(3 * 1024 * 1024, 5));  // the disk refuses part of it
        EXPECT_NE(CloseCipherFile(out), CipherFileStatus::Intact);
    }
    EXPECT_EQ(test::ReadFile(path_), Bytes("old content"));
    EXPECT_EQ(test::FilesIn(dir_.path()), std::vector<std::string>{"stream.bin"});
}

TEST(CipherFileHandles, UnknownHandlesAreRefused) {
    EXPECT_FALSE(WriteInt32(0, 1));
    EXPECT_EQ(ReadInt32(12345), 0);
    EXPECT_EQ(ReadByteBufferLength(-1), 0u);
    EXPECT_NE(CloseCipherFile(0), CipherFileStatus::Intact);
    EXPECT_EQ(GetCipherFileStatus(99), CipherFileStatus::Damaged);
}

// A library that failed its known answers gives no bytes, and every service says so the
// same way: the file flow names that exception as the failed self-test. Before, some of
// these ended the program, the decipher of layers answered "not these keys" and the
// stream's open answered "cannot open the file".
TEST_F(CipherFileTest, AFailedSelfTestIsOneExceptionInEveryService) {
    ASSERT_TRUE(CryptoSelfTestPasses());
    const FileNumber out = OpenCipherFile(path_, kCipherFileWrite, "pw", kCheapLevel);
    ASSERT_NE(out, 0);
    ASSERT_EQ(CloseCipherFile(out), CipherFileStatus::Intact);
    const std::string_view keys[] = {"k1", "k2"};
    ByteBuffer layered = Bytes("content");
    CipherDataLayers(layered, keys);

    const struct {
        const char* name;
        std::function<void()> call;
    } services[] = {
        {"CipherDataLayers",
         [&] {
             ByteBuffer data = Bytes("x");
             CipherDataLayers(data, keys);
         }},
        {"DecipherDataLayers",
         [&] {
             ByteBuffer data = layered;
             (void)DecipherDataLayers(data, keys);
         }},
        {"LayerStream", [&] { LayerStream stream(keys); }},
        {"DataDigest", [] { (void)DataDigest(Bytes("x")); }},
        {"DataDigester", [] { DataDigester digester; }},
        {"OpenCipherFile to read",
         [&] { DiscardCipherFile(OpenCipherFile(path_, kCipherFileRead, "pw", kCheapLevel)); }},
        {"OpenCipherFile to write",
         [&] {
             DiscardCipherFile(
                 OpenCipherFile(dir_.path() / "new", kCipherFileWrite, "pw", kCheapLevel));
         }},
    };
    SimulateSelfTestFailure(true);
    for (const auto& service : services) {
        EXPECT_THROW(service.call(), crypto::LibraryFault) << service.name;
    }
    SimulateSelfTestFailure(false);
    EXPECT_FALSE(std::filesystem::exists(dir_.path() / "new")) << "a writer was left behind";
}

}  // namespace
}  // namespace lanxiu
