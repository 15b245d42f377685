// The encrypted container: record sequence, cascade, the three checks in their order,
// safe replacement, and a table of malformed files made from a real container.
#include "filecrypt/container.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <atomic>
#include <utility>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <new>
#include <optional>
#include <random>
#include <string>

#ifdef __linux__
#include <sys/resource.h>
#endif

#include "filecrypt/file_flow.h"
#include "filecrypt/status_texts.h"
#include "fileio/whole_file.h"
#include "fuzz/container_fuzz_input.h"
#include "filecrypt/cipher_file_path.h"
#include "runtime/cipher_file.h"
#include "runtime/cipher_file_format.h"
#include "runtime/data_protection.h"
#include "tests/container_builder.h"
#include "tests/crypto_test_support.h"

// ------------------------------------------------------------------ heap accounting
// Every operator new of this program goes through here, so that a test can see the most
// memory that a call held at once. Not on Windows: there the C++ runtime is a DLL, whose
// own allocations bypass a program's operator new but may be freed through its delete.
#ifdef _WIN32
namespace {
// Tells the tests to skip their limit on the peak, since the function below can only report 0
// here.
constexpr bool kHeapCounted = false;
std::size_t PeakHeapDuring(const std::function<void()>& fn) {
    fn();
    return 0;
}
}  // namespace
#else
namespace {
constexpr bool kHeapCounted = true;
// Sum of the sizes asked for in blocks not yet freed, without the headers. It starts as a
// constant, so allocations made by static initialisers before main are already counted.
std::atomic<std::size_t> gLiveBytes{0};
// Highest value of gLiveBytes since PeakHeapDuring last reset it.
std::atomic<std::size_t> gPeakBytes{0};
// Room in front of each block for its size. It is a full alignment unit, not just
// sizeof(std::size_t), so that the address handed out stays aligned for ordinary types: with an
// alignment of 16, a request for 100 bytes takes 116 from malloc and returns the address 16 bytes
// in.
constexpr std::size_t kHeader = alignof(std::max_align_t);

// Stores the size in the header so that CountedFree can subtract the same amount later. Memory
// that a C library takes straight from malloc does not pass through here and is not in the counts.
void* CountedAlloc(std::size_t size) {
    void* block = std::malloc(size + kHeader);
    if (block == nullptr) throw std::bad_alloc();
    *static_cast<std::size_t*>(block) = size;
    // fetch_add returns the total before the addition, so size is added once more to get the total
    // that includes this block, whatever other threads do meanwhile.
    const std::size_t live = gLiveBytes.fetch_add(size) + size;
    std::size_t peak = gPeakBytes.load();
    // Raises the peak without a lock. A failed exchange reloads peak with the current value: with
    // live at 900 and peak read as 800, another thread may store 950 first; the exchange then
    // fails, peak becomes 950 and the loop ends without lowering it.
    while (live > peak && !gPeakBytes.compare_exchange_weak(peak, live)) {
    }
    return static_cast<char*>(block) + kHeader;
}

// Takes only pointers that CountedAlloc returned, since it steps back kHeader bytes to find the
// size and the address that malloc gave. Null has no header and must return first, as deleting
// null is allowed.
void CountedFree(void* p) noexcept {
    if (p == nullptr) return;
    void* block = static_cast<char*>(p) - kHeader;
    gLiveBytes.fetch_sub(*static_cast<std::size_t*>(block));
    std::free(block);
}

// The most heap that fn held at once beyond what was live before it.
std::size_t PeakHeapDuring(const std::function<void()>& fn) {
    // Resetting the peak to the current total keeps the difference from going below zero: with
    // 1,000 bytes live before and 5,000 at the highest point, the result is 4,000. Allocations of
    // other threads during fn count too. Calls must not be nested, because the inner one would
    // reset the outer one's peak.
    const std::size_t before = gLiveBytes.load();
    gPeakBytes.store(before);
    fn();
    return gPeakBytes.load() - before;
}
}  // namespace

// These replacements have to stand in the global namespace and belong together: a block that one
// of the forms of new below hands out carries a header, and a delete that did not know of it would
// pass the wrong address to free.
void* operator new(std::size_t size) { return CountedAlloc(size); }
void* operator new[](std::size_t size) { return CountedAlloc(size); }
// This form reports failure as null. The exception has to be caught here, since one leaving a
// noexcept function would end the program.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return CountedAlloc(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
    return operator new(size, tag);
}
void operator delete(void* p) noexcept { CountedFree(p); }
void operator delete[](void* p) noexcept { CountedFree(p); }
// The size that the compiler passes is not needed, as the header holds it.
void operator delete(void* p, std::size_t) noexcept { CountedFree(p); }
void operator delete[](void* p, std::size_t) noexcept { CountedFree(p); }
#endif  // _WIN32

namespace lanxiu {
namespace {

namespace format = cipher_file_format;
using test::Bytes;
using test::DecryptedContent;
using test::RandomBytes;
using test::TempDir;
using test::WriteContainerAtLevel;

// Level for the key derivation in tests that are not about its cost. Streams are opened here well
// over a thousand times, and each opening at StreamLevel would need that level's time and memory.
constexpr int kCheapLevel = -10;
const Text kPassword = "correct horse \xd5\xfd\xc8\xb7";  // "...正确" in GBK

// The value of a container's password check record when text is the password.
Text DigestOf(const Text& text) { return DataDigest(ToByteBuffer(text)); }

ByteBuffer ContainerBytes(const ByteBuffer& content, const Text& password) {
    TempDir dir;
    const auto path = dir.path() / "c";
    // An EXPECT and not an ASSERT, because GoogleTest's ASSERT macros return without a value and
    // so work only in functions that return void.
    EXPECT_TRUE(WriteContainerAtLevel(path, password, content, kCheapLevel));
    return test::ReadFile(path);
}

// A stream of kPassword whose records fn writes: containers that only a forger with
// the password could make, to reach the checks behind the stream's own.
ByteBuffer StreamBytes(const std::function<void(FileNumber)>& fn) {
    TempDir dir;
    const auto path = dir.path() / "s";
    const FileNumber file = OpenCipherFile(path, kCipherFileWrite, kPassword, kCheapLevel);
    EXPECT_NE(file, 0);
    fn(file);
    // The stream itself must close as Intact. Then its own seals hold when it is read back, and a
    // refusal can come only from the checks on the records inside.
    EXPECT_EQ(CloseCipherFile(file), CipherFileStatus::Intact);
    return test::ReadFile(path);
}

// A container whose records check out but whose payload was layered under other inner
// keys.
ByteBuffer ForeignContainer(const ByteBuffer& content) {
    ByteBuffer payload = content;
    // The last layer still uses kPassword, so only the two inner layers differ from those of a
    // container that the program would write.
    const std::string_view otherKeys[] = {" other key one", " other key two", kPassword};
    CipherDataLayers(payload, otherKeys);
    return StreamBytes([&](FileNumber file) {
        EXPECT_TRUE(WriteInt32(file, ContainerMagic));
        EXPECT_TRUE(WriteText(file, DigestOf(kPassword)));
        // The digest is taken after the layering, over the very bytes that are stored. The payload
        // check therefore passes, and the wrong inner keys are left as the one thing to find.
        EXPECT_TRUE(WriteText(file, DataDigest(payload)));
        EXPECT_TRUE(WriteByteBuffer(file, payload));
    });
}

// Gives failed comparisons a readable word instead of an enum's number. The last group of outcomes
// shares one text, so two different ones among them would compare equal by name; tests that expect
// one of those compare the enum values themselves.
std::string Name(FileOutcome outcome) {
    switch (outcome) {
        case FileOutcome::Done:
            return "Done";
        case FileOutcome::OpenFailed:
            return "OpenFailed";
        case FileOutcome::NotContainer:
            return "NotContainer";
        case FileOutcome::WrongPassword:
            return "WrongPassword";
        case FileOutcome::Tampered:
            return "Tampered";
        case FileOutcome::ForeignInnerKeys:
            return "ForeignInnerKeys";
        case FileOutcome::OutputFailed:
            return "OutputFailed";
        case FileOutcome::NoSpace:
            return "NoSpace";
        case FileOutcome::Cancelled:
            return "Cancelled";
        case FileOutcome::OutOfMemory:
            return "OutOfMemory";
        case FileOutcome::InputMissing:
        case FileOutcome::InputUnreadable:
        case FileOutcome::OutputIsInput:
        case FileOutcome::SelfTestFailed:
        case FileOutcome::NameTaken:
        case FileOutcome::NameUnusable:
            break;
    }
    return "another outcome";
}

// Reads a ByteBuffer record in full.
ByteBuffer ReadRecord(FileNumber file) {
    // Allocates the length that the record claims and then shrinks to the bytes that were really
    // read, so a stream that ends early gives a shorter result instead of trailing zeros. Meant
    // for containers that the test has just written, whose length field is known to be right.
    ByteBuffer bytes(static_cast<std::size_t>(ReadByteBufferLength(file)));
    bytes.resize(ReadBytes(file, bytes));
    return bytes;
}

// ------------------------------------------------------------------------ round trips

// Containers of the format's second writer (tests/container_builder.h) open to their
// content under every kind of password.
TEST(Container, RoundTripsContentUnderEveryPassword) {
    TempDir dir;
    const auto path = dir.path() / "c";
    // The sizes cover no content, a single byte, a power of two, and a stream that needs three
    // chunks. Each meets three passwords: a mixed one, a single blank, and two bytes above 0x7F.
    for (std::size_t size : {0, 1, 65536, 140000}) {
        for (const Text& password : {kPassword, Text(" "), Text("\xa3\xc1")}) {
            SCOPED_TRACE("size " + std::to_string(size) + ", password " + password);
            const ByteBuffer content = RandomBytes(size, size);
            ASSERT_TRUE(WriteContainerAtLevel(path, password, content, kCheapLevel));
            EXPECT_EQ(Name(CheckContainer(path, password)), "Done");
            EXPECT_EQ(DecryptedContent(path, password), content);
        }
    }
}

// Payloads of several MiB are hashed on a helper thread while the stream is read: the
// same checks must hold there.
TEST(Container, LargePayloadsKeepEveryCheck) {
    TempDir dir;
    const auto path = dir.path() / "c";
    // Ten MiB and three bytes, so that the content is large but not a whole number of MiB.
    const ByteBuffer content = RandomBytes((10u << 20) + 3, 12);
    ASSERT_TRUE(WriteContainerAtLevel(path, kPassword, content, kCheapLevel));
    EXPECT_EQ(DecryptedContent(path, kPassword), content);

    const ByteBuffer good = test::ReadFile(path);
    // One position lies in the middle of the payload, one just ahead of the final chunk's 16-byte
    // tag and one in the tag's last byte. The last two are reached only when nearly the whole
    // stream has been read, so an early success would be caught here.
    for (std::size_t at : {std::size_t{5} << 20, good.size() - 20, good.size() - 1}) {
        // A fresh copy for each position, so that the file differs from the good one in exactly
        // one bit.
        ByteBuffer changed = good;
        changed[at] ^= 0x40;
        ASSERT_TRUE(test::WriteFile(path, changed));
        EXPECT_EQ(Name(CheckContainer(path, kPassword)), "Tampered") << "flip at " << at;
    }
    // 70,000 bytes are more than one sealed chunk, so the final chunk goes and the file ends
    // inside an earlier one.
    ASSERT_TRUE(test::WriteFile(path, ByteBuffer(good.begin(), good.end() - 70000)));
    EXPECT_EQ(Name(CheckContainer(path, kPassword)), "Tampered") << "last chunk cut off";
}

// What the program's encrypt writes: the stream at StreamLevel, and in it the four
// records, the payload being the three CipherData layers one after another.
TEST(Container, HoldsItsFourRecordsInOrderAtStreamLevel) {
    TempDir dir;
    const auto plain = dir.path() / "plain";
    const auto path = dir.path() / "c";
    // The cheap level carries 70,000 bytes, enough to cross a chunk boundary. StreamLevel carries
    // five bytes and is there for the header's derivation parameters.
    for (const int level : {kCheapLevel, StreamLevel}) {
        SCOPED_TRACE("level " + std::to_string(level));
        const ByteBuffer content = level == StreamLevel ? Bytes("hello") : RandomBytes(70000, 9);
        ASSERT_TRUE(test::WriteFile(plain, content));
        ASSERT_EQ(Name(EncryptFileToContainer(plain, path, kPassword, level)), "Done");
        if (level == StreamLevel) {
            const ByteBuffer file = test::ReadFile(path);
            // An ASSERT, because the lines below index into the header and would run past the end
            // of a shorter file.
            ASSERT_GE(file.size(), format::kHeaderSize);
            // The three parameters set the memory that the derivation needs: 128 * N * r is 128 *
            // 131,072 * 8, or 128 MiB. The out-of-memory test further down depends on this amount.
            // N is stored as its logarithm in one byte; r and p are little-endian fields of four
            // bytes, so their first byte holds the small values expected here.
            EXPECT_EQ(file[format::kLogNOffset], 17);  // N = 2^17, OWASP's minimum
            EXPECT_EQ(file[format::kROffset], 8);
            EXPECT_EQ(file[format::kPOffset], 1);
        }
        // StreamLevel is passed for the cheap stream as well: in reading, the parameters come from
        // the header and the level is the most that is accepted. The malformed rows show the other
        // side of this, where log2 N = 18 is refused.
        const FileNumber file = OpenCipherFile(path, kCipherFileRead, kPassword, StreamLevel);
        ASSERT_NE(file, 0);
        // Written as a number and not as ContainerMagic, so that a change of the constant fails
        // here. The reads that follow must keep the order of the records, since each one goes on
        // where the last one stopped.
        EXPECT_EQ(ReadInt32(file), 0x05595C00);
        EXPECT_EQ(ReadText(file, 32), DigestOf(kPassword));
        const Text payloadCheck = ReadText(file, 32);
        const ByteBuffer payload = ReadRecord(file);
        // InnerKey1 is the innermost layer and the password the outermost. Calling CipherData
        // three times checks the combined layering of the program against separate steps; a
        // swapped pair of keys would change the bytes.
        EXPECT_EQ(payload, CipherData(CipherData(CipherData(content, Text(InnerKey1)),
                                                 Text(InnerKey2)),
                                      kPassword));
        EXPECT_EQ(payload.size(), content.size() + kPayloadOverhead);
        EXPECT_EQ(payloadCheck, DataDigest(payload));
        // Nothing may follow the payload; the check refuses a container that has a further record
        // there.
        EXPECT_TRUE(CipherFileAtEnd(file));
        (void)CloseCipherFile(file);
        EXPECT_EQ(DecryptedContent(path, kPassword), content);
    }
}

TEST(Cascade, InnerKeysAreTheDefaultBytes) {
    // Writer and reader share these constants, so a changed byte would pass the round trips and
    // still make containers written earlier fail with ForeignInnerKeys. The literals here catch
    // that. The leading blank belongs to the key: 12 characters with it, four escaped bytes and
    // the equals sign make 17.
    EXPECT_EQ(InnerKey1, " r7T2w9K4m6Z\xa3\xbb\xa3\xba=");
    EXPECT_EQ(InnerKey1.size(), 17u);
    EXPECT_EQ(InnerKey2, " k4hdw-*+!~%zup");
    EXPECT_EQ(InnerKey2.size(), 15u);
}

// ------------------------------------------------------------------ the mends

TEST(Container, EveryWrongPasswordGivesWrongPassword) {
    const ByteBuffer container = ContainerBytes(RandomBytes(3000, 1), kPassword);
    TempDir dir;
    const auto path = dir.path() / "c";
    ASSERT_TRUE(test::WriteFile(path, container));

    // Near misses of the real password come first, then the empty one and a lone blank.
    std::vector<Text> wrong = {"Correct horse \xd5\xfd\xc8\xb7",  // letter case
                               "correct horse \xa3\xa0\xd5\xfd",  // full-width blank
                               "correct horse", "", " "};
    // A fixed seed, so that a failure comes back with the same passwords on the next run.
    std::mt19937 engine(2024);
    while (wrong.size() < 1000) {
        // Lengths run from 0 to 23, and the bytes from 1 to 255, so no password contains a zero
        // byte. The list grows from the five above to 1,000; repeated entries do no harm, but the
        // right password has to be left out.
        Text password(engine() % 24, '\0');
        for (char& c : password) c = static_cast<char>(1 + engine() % 255);
        if (password != kPassword) wrong.push_back(password);
    }
    // Counted instead of expected one by one, so that a general failure gives one message and not
    // a thousand.
    int others = 0;
    for (const Text& password : wrong) {
        if (CheckContainer(path, password) != FileOutcome::WrongPassword) ++others;
    }
    EXPECT_EQ(others, 0) << "of " << wrong.size() << " wrong passwords";
}

// ------------------------------------------------------------- streamed whole files

// The program's encrypt and its two decrypts (lanxiu-file's, and the window's through a
// held file) agree with each other and with the format's second writer, at every size
// around the chunk and the stream's block, and count their progress to 100.
TEST(StreamedContainer, EveryPathAgreesAtEverySize) {
    TempDir dir;
    const auto plain = dir.path() / "plain";
    const auto container = dir.path() / "c";
    const auto restored = dir.path() / "restored";
    // The records ahead of the payload take 4 + 32 + 32 + 8 = 76 bytes. Content of 65,536 - 76
    // bytes therefore brings the stream to 65,536 before the payload's own overhead is added,
    // which carries it just past that mark. The last size is 12 MiB and five bytes.
    for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{65536 - 76},
                             std::size_t{140000}, (std::size_t{3} << 22) + 5}) {
        SCOPED_TRACE("size " + std::to_string(size));
        const ByteBuffer content = RandomBytes(size, size + 1);
        ASSERT_TRUE(test::WriteFile(plain, content));
        // One object serves several operations in turn. It stands at 100 after each of the first
        // two, so the reading below 100 after the held decrypt also shows that an operation starts
        // the count afresh.
        WorkProgress progress;
        ASSERT_EQ(Name(EncryptFileToContainer(plain, container, kPassword, kCheapLevel, &progress)),
                  "Done");
        EXPECT_EQ(progress.Percent(), 100);
        // The check alone has its own count and must reach 100 without any output being written.
        WorkProgress checking;
        EXPECT_EQ(Name(CheckContainer(container, kPassword, &checking)), "Done");
        EXPECT_EQ(checking.Percent(), 100);
        ASSERT_EQ(Name(DecryptContainerToFile(container, restored, kPassword, &progress)), "Done");
        EXPECT_EQ(progress.Percent(), 100);
        EXPECT_EQ(test::ReadFile(restored), content);

        // Replaces the program's container with one from the second writer, so the window's
        // decrypt is tried on bytes that the program's encrypt did not produce.
        ASSERT_TRUE(WriteContainerAtLevel(container, kPassword, content, kCheapLevel));
        HeldFile held;
        ASSERT_EQ(Name(DecryptContainerToHeldFile(container, kPassword, dir.path(), held, &progress)),
                  "Done");
        EXPECT_LT(progress.Percent(), 100);  // the placement's share is still to come
        // Takes the progress object of the decrypt before it, since the two steps share one count.
        // The restored file from the first decrypt is still there, so this placement also has to
        // replace an existing file.
        ASSERT_EQ(Name(PlaceHeldFile(held, restored, &progress)), "Done");
        EXPECT_EQ(progress.Percent(), 100);
        EXPECT_EQ(test::ReadFile(restored), content);
    }
}

// A container that fails a check never leaves a restored file, and damage is named as
// damage even where the output could not have been written either.
TEST(StreamedContainer, OutputAppearsOnlyWhenEveryCheckPasses) {
    TempDir dir;
    const ByteBuffer content = RandomBytes(200000, 8);
    const auto good = dir.path() / "good.lx";
    ASSERT_TRUE(WriteContainerAtLevel(good, kPassword, content, kCheapLevel));
    ByteBuffer bytes = test::ReadFile(good);
    // The last byte belongs to the final chunk's tag, so the damage can be noticed only after all
    // the content before it has been read. This is the hardest case for keeping an unfinished
    // output out of sight.
    bytes[bytes.size() - 1] ^= 1;
    const auto damaged = dir.path() / "damaged.lx";
    ASSERT_TRUE(test::WriteFile(damaged, bytes));
    const auto foreign = dir.path() / "foreign.lx";
    ASSERT_TRUE(test::WriteFile(foreign, ForeignContainer(content)));
    EXPECT_EQ(Name(CheckContainer(foreign, kPassword)), "ForeignInnerKeys");
    const auto out = dir.path() / "out";
    const auto folder = dir.path();  // no file can replace a folder
    struct Case {
        std::filesystem::path container, output;
        const char* expected;
    };
    // The two rows with the good container show that these outputs do fail by themselves. With the
    // damaged and the foreign container the same folder must still give the container's own fault.
    for (const Case& c : {Case{damaged, out, "Tampered"}, Case{damaged, folder, "Tampered"},
                          Case{foreign, out, "ForeignInnerKeys"},
                          Case{foreign, folder, "ForeignInnerKeys"},
                          Case{good, folder, "OutputFailed"},
                          Case{good, dir.path() / "missing" / "out", "OutputFailed"}}) {
        SCOPED_TRACE(c.container.filename().string() + " to " + c.output.string());
        EXPECT_EQ(Name(DecryptContainerToFile(c.container, c.output, kPassword)), c.expected);
        // No row ends in success on this path, so the file must be absent after every one of them.
        EXPECT_FALSE(std::filesystem::exists(out));
    }
    // The listing also catches a temporary file left behind under some other name, which the check
    // on out alone would miss.
    EXPECT_EQ(test::FilesIn(dir.path()),
              (std::vector<std::string>{"damaged.lx", "foreign.lx", "good.lx"}));
}

// The placement's share of the window's decrypt is counted from units * bytes placed,
// which no longer fits 64 bits once the payload passes 16 GiB.
TEST(WorkProgress, ASharePastSixteenGibibytesIsExact) {
    // At 17 GiB, units is 1,140,850,689, and its product with the full size is about 2.1 * 10^19,
    // above the 1.8 * 10^19 that 64 bits hold. The two larger sizes go far beyond that.
    for (const std::uint64_t size : {std::uint64_t{17} << 30, std::uint64_t{1} << 40,
                                     std::uint64_t{1} << 62}) {
        SCOPED_TRACE("size " + std::to_string(size));
        const std::uint64_t units = size / 16 + 1;  // as the decrypt leaves for the placement
        EXPECT_EQ(ShareOf(units, 0, size), 0u);
        // Half of an odd number of units rounds down, which is what the integer division on the
        // right gives too.
        EXPECT_EQ(ShareOf(units, size / 2, size), units / 2);
        EXPECT_EQ(ShareOf(units, size, size), units);
        // Counted in blocks, it only grows: a step back would wrap the count's advance.
        std::uint64_t counted = 0;
        // A fifth of the size plus three gives five uneven positions for each size, from 0 to a
        // little over four fifths, so the shares do not fall on round fractions. At 2^62 the sum
        // still fits 64 bits.
        for (std::uint64_t placed = 0; placed < size; placed += size / 5 + 3) {
            const std::uint64_t due = ShareOf(units, placed, size);
            EXPECT_GE(due, counted) << "at " << placed;
            EXPECT_LE(due, units) << "at " << placed;
            counted = due;
        }
    }
    // With nothing to place the whole share is due at once; there is no size to divide by, and the
    // count could not reach 100 otherwise.
    EXPECT_EQ(ShareOf(7, 0, 0), 7u);
}

// Sets an environment variable for the life of the object.
class ScopedEnvironment {
public:
    // Keeps the name as a pointer, so the string must outlive the object; the literals used here
    // do. The old value is copied before the variable is set, because the text that getenv returns
    // may change with it.
    ScopedEnvironment(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        Set(value.c_str());
    }
    ~ScopedEnvironment() { Set(old_ ? old_->c_str() : nullptr); }
    // A copy would restore the variable a second time, at a moment when another value may be in
    // force.
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    // A null value removes the variable, so one that was not set before is gone again afterwards
    // and not merely empty.
    void Set(const char* value) {
#ifdef _WIN32
        // In the Windows runtime an empty value removes the variable.
        _putenv_s(name_, value ? value : "");
#else
        if (value) ::setenv(name_, value, 1);
        else ::unsetenv(name_);
#endif
    }
    const char* name_;
    std::optional<std::string> old_;
};

// Neither the result folder nor the system's temporary folder can take the held
// content: the decrypt fails as a failed write, and no plain content lands in the
// working folder, which an empty folder name would mean.
TEST(HeldContainer, NoTemporaryFolderFailsClosed) {
    TempDir dir;
    const auto container = dir.path() / "c.lx";
    ASSERT_TRUE(WriteContainerAtLevel(container, kPassword, Bytes("plain content"), kCheapLevel));
    const auto plainFile = dir.path() / "file";
    ASSERT_TRUE(test::WriteFile(plainFile, Bytes("x")));
    // An empty folder becomes the working folder for the attempt, so that whatever lands there by
    // mistake shows in its listing.
    const auto work = dir.path() / "work";
    std::filesystem::create_directories(work);
    // The working folder belongs to the whole process, so it has to be put back for the tests that
    // run later.
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(work);
    // The results are kept here and judged after the variables and the working folder are
    // restored.
    FileOutcome outcome;
    bool openedEmpty = false;
    std::vector<std::string> left;
    {
        // The system's temporary folder is looked up in these; a plain file is none.
        ScopedEnvironment tmpdir("TMPDIR", plainFile.string());
        ScopedEnvironment tmp("TMP", plainFile.string());
        ScopedEnvironment temp("TEMP", plainFile.string());
        std::error_code error;
        // Confirms the setup: a temporary folder that could still be found would make the decrypt
        // succeed for a reason the test does not mean.
        EXPECT_TRUE(std::filesystem::temp_directory_path(error).empty());
        HeldFile held;
        // The folder named here lies beneath a plain file and so cannot be created, which leaves
        // the decrypt only the system's temporary folder to turn to.
        outcome = DecryptContainerToHeldFile(container, kPassword, plainFile / "results", held);
        HeldFile other;
        // An empty folder name must be refused and not taken as the current folder.
        openedEmpty = other.Open("");
        // Listed while both held files still exist, since their destruction could remove the very
        // file that this looks for.
        left = test::FilesIn(work);
    }
    std::filesystem::current_path(previous);
    EXPECT_EQ(Name(outcome), "OutputFailed");
    EXPECT_FALSE(openedEmpty);
    EXPECT_EQ(left, std::vector<std::string>{});
}

TEST(StreamedContainer, AFailedEncryptionLeavesTheOldFileAndNothingElse) {
    TempDir dir;
    const auto plain = dir.path() / "plain";
    const auto path = dir.path() / "out.lx";
    // One MiB against a limit of 64 KiB below, so the writing starts well and fails part way.
    ASSERT_TRUE(test::WriteFile(plain, RandomBytes(1 << 20, 2)));
    const ByteBuffer old = Bytes("the user's earlier container");
    ASSERT_TRUE(test::WriteFile(path, old));
    // Where the platform offers no limit on file size this part is left out, and the two failures
    // below still run.
    if constexpr (test::kCanLimitFileSize) {
        test::FileSizeLimit limit(64 * 1024);  // the disk fills up part way
        EXPECT_EQ(EncryptFileToContainer(plain, path, kPassword, kCheapLevel),
                  FileOutcome::OutputFailed);
    }
    // A folder can be named as input but not read as a file.
    EXPECT_EQ(EncryptFileToContainer(dir.path(), path, kPassword, kCheapLevel),
              FileOutcome::InputUnreadable);
    EXPECT_EQ(EncryptFileToContainer(plain, dir.path(), kPassword, kCheapLevel),
              FileOutcome::OutputFailed);
    // After all the failures the earlier container must be unchanged byte for byte, and the
    // listing must show no half-written file beside it.
    EXPECT_EQ(test::ReadFile(path), old);
    EXPECT_EQ(test::FilesIn(dir.path()), (std::vector<std::string>{"out.lx", "plain"}));
}

TEST(StreamedContainer, AnEncryptionReplacesAnExistingFileCompletely) {
    TempDir dir;
    const auto plain = dir.path() / "plain";
    const auto path = dir.path() / "out.lx";
    // The old file is far larger than the new one. If the new bytes were merely written over its
    // start, the size would stay at 500,000 and the limit of 1,000 below would fail.
    ASSERT_TRUE(test::WriteFile(path, RandomBytes(500000, 3)));
    ASSERT_TRUE(test::WriteFile(plain, Bytes("small")));
    ASSERT_EQ(Name(EncryptFileToContainer(plain, path, kPassword, kCheapLevel)), "Done");
    EXPECT_LT(std::filesystem::file_size(path), 1000u);
    EXPECT_EQ(DecryptedContent(path, kPassword), Bytes("small"));
    EXPECT_EQ(test::FilesIn(dir.path()), (std::vector<std::string>{"out.lx", "plain"}));
}

TEST(ContainerReader, MissingFileOrFolderFailsToOpen) {
    TempDir dir;
    // The last path is the empty one; it must fail to open like the others.
    for (const std::filesystem::path& path : {dir.path() / "missing", dir.path(),
                                              std::filesystem::path()}) {
        EXPECT_EQ(Name(CheckContainer(path, kPassword)), "OpenFailed") << path;
        HeldFile held;
        EXPECT_EQ(Name(DecryptContainerToHeldFile(path, kPassword, dir.path(), held)),
                  "OpenFailed") << path;
    }
}

TEST(StatusTexts, EveryReadFailureHasItsText) {
    using namespace status_text;
    EXPECT_EQ(DecryptText(FileOutcome::OpenFailed), kDecryptOpenFailed);
    // Spelled out here and not taken from the constants, so that a changed wording shows as a
    // failure.
    EXPECT_EQ(DecryptText(FileOutcome::NotContainer), "解密：指定文件不是加密文件！");
    EXPECT_EQ(DecryptText(FileOutcome::WrongPassword), "解密：不正确的密码！");
    EXPECT_EQ(DecryptText(FileOutcome::Tampered), "解密：文件已经被非法篡改！");
    EXPECT_EQ(DecryptText(FileOutcome::Done), "解密：创建解密文件成功！");
}

// A cryptographic library that gives wrong answers is named as such by both flows,
// which then write nothing.
TEST(FileFlow, AFailedSelfTestIsReportedAndWritesNothing) {
    TempDir dir;
    const auto plain = dir.path() / "plain.txt";
    {
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the encryption reads it.
        std::ofstream(plain) << "content";
    }
    ASSERT_TRUE(WriteContainerAtLevel(dir.path() / "c.lx", kPassword, ToByteBuffer("abc"), -10));
    // The simulated failure lasts until it is switched off, also for later tests. So nothing
    // between the two calls may return early, and the outcomes are only stored there and compared
    // afterwards.
    SimulateSelfTestFailure(true);
    const FileOutcome encrypted =
        EncryptToContainer(plain, dir.path() / "out.lx", kPassword, OutputRule::RefuseInput);
    const FileOutcome decrypted =
        DecryptContainer(dir.path() / "c.lx", dir.path() / "out.txt", kPassword, OutputRule::RefuseInput);
    SimulateSelfTestFailure(false);
    EXPECT_EQ(encrypted, FileOutcome::SelfTestFailed);
    EXPECT_EQ(decrypted, FileOutcome::SelfTestFailed);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "out.lx"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "out.txt"));
    EXPECT_EQ(status_text::EncryptText(encrypted), "加密：加密组件自检失败，无法继续。");
    EXPECT_EQ(status_text::DecryptText(decrypted), "解密：加密组件自检失败，无法继续。");
}

#ifdef __linux__
// Runs step with the address space capped a little above what the process holds now,
// so that the key derivation's 128 MiB cannot be had; exits 0 when the step named the
// lack of memory.
template <typename Step>
[[noreturn]] void UnderMemoryCap(Step step) {
    // Lowers limits that apply to the whole process and ends it, so this may run only inside
    // EXPECT_EXIT, which gives it a child process of its own.
    std::ifstream status("/proc/self/status");
    std::string line;
    std::size_t vmKib = 0;
    // The kernel gives VmSize in KiB. Dropping the first seven characters removes the label, and
    // stoul skips the blanks in front of the number.
    while (std::getline(status, line))
        if (line.rfind("VmSize:", 0) == 0) vmKib = std::stoul(line.substr(7));
    rlimit limit{};
    // KiB become bytes, and 48 MiB are added for ordinary work. With 200,000 KiB in use the cap is
    // 204,800,000 + 50,331,648 = 255,131,648 bytes, which leaves too little for a single block of
    // 128 MiB.
    limit.rlim_cur = limit.rlim_max = (vmKib << 10) + (48u << 20);
    setrlimit(RLIMIT_AS, &limit);
    // The parent process sees only the exit code, so the outcome is reduced to 0 or 1.
    std::exit(step() == FileOutcome::OutOfMemory ? 0 : 1);
}

// The cap comes from setrlimit. Before, a key derivation that ran out of
// memory made a good container look tampered with.
TEST(FileFlow, NoMemoryForTheKeyDerivationIsNamedSo) {
    TempDir dir;
    const auto plain = dir.path() / "plain.txt";
    {
        std::ofstream(plain) << "content";
    }
    // Has to be at StreamLevel: a reader takes the cost of the derivation from the header, and a
    // container at the cheap level would open within the cap.
    ASSERT_TRUE(WriteContainerAtLevel(dir.path() / "c.lx", kPassword, ToByteBuffer("abc"),
                                      StreamLevel));
    EXPECT_EXIT(UnderMemoryCap([&] {
                    return DecryptContainer(dir.path() / "c.lx", dir.path() / "out.txt",
                                            kPassword, OutputRule::RefuseInput);
                }),
                ::testing::ExitedWithCode(0), "");
    // The window's route has to name the lack of memory as well.
    EXPECT_EXIT(UnderMemoryCap([&] {
                    HeldFile held;
                    return DecipherToHeldFile(dir.path() / "c.lx", kPassword, dir.path(), held);
                }),
                ::testing::ExitedWithCode(0), "");
    // Encryption derives its key at its own level, so it needs the memory whatever the container
    // above was written with.
    EXPECT_EXIT(UnderMemoryCap([&] {
                    return EncryptToContainer(plain, dir.path() / "out.lx", kPassword,
                                              OutputRule::RefuseInput);
                }),
                ::testing::ExitedWithCode(0), "");
}
#endif  // __linux__

// ------------------------------------------------------------------ malformed files
//
// In the manner of age's test vectors: every row is a file made from one real container
// and the status that it must give. The container holds 140,000 bytes, so its stream
// has three chunks: two full ones and a last one of 9,052 bytes.

struct Layout {
    // Offsets in the file. A sealed chunk includes its tag, so the byte just before kChunk1 is the
    // last one of the first chunk's tag.
    static constexpr std::size_t kChunk0 = format::kHeaderSize;
    static constexpr std::size_t kChunk1 = kChunk0 + format::kSealedChunkSize;
    static constexpr std::size_t kChunk2 = kChunk1 + format::kSealedChunkSize;
    // Records inside the first chunk (GCM keeps plaintext offsets).
    static constexpr std::size_t kMagic = kChunk0;
    // The steps are the record sizes: 4 bytes of magic, two digests of 32 bytes with no length in
    // front, and a length field of 8. The payload thus begins 76 bytes into the first chunk.
    static constexpr std::size_t kPasswordCheck = kMagic + 4;
    static constexpr std::size_t kPayloadCheck = kPasswordCheck + 32;
    static constexpr std::size_t kLength = kPayloadCheck + 32;
    static constexpr std::size_t kPayload = kLength + 8;
};

// Recomputes the checksum as the leading bytes of a SHA-256 over everything in the header before
// it. It needs no key, so it can hide a change from the checksum but not from the header's MAC. It
// has to run after the change it is to cover.
void FixChecksum(ByteBuffer& file) {
    std::uint8_t sum[32];
    unsigned int len = 0;
    EVP_Digest(file.data(), format::kChecksumOffset, sum, &len, EVP_sha256(), nullptr);
    std::copy(sum, sum + format::kChecksumSize, file.begin() + format::kChecksumOffset);
}

// The size may not exceed that of the file; nothing is padded.
ByteBuffer Cut(const ByteBuffer& file, std::size_t size) {
    return ByteBuffer(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(size));
}

// Works on its own copy, so the good container can be used for row after row. The position must
// lie inside the file.
ByteBuffer Flip(ByteBuffer file, std::size_t at) {
    file[at] ^= 0x04;
    return file;
}

// Takes the bytes from the first position up to, but not including, the second.
ByteBuffer Slice(const ByteBuffer& file, std::size_t from, std::size_t to) {
    return ByteBuffer(file.begin() + static_cast<std::ptrdiff_t>(from),
                      file.begin() + static_cast<std::ptrdiff_t>(to));
}

ByteBuffer Join(std::initializer_list<ByteBuffer> parts) {
    ByteBuffer out;
    for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// Writes the lowest byte first: 2^31 in four bytes becomes 00 00 00 80. The field must lie ahead
// of the checksum, or the recomputed sum would not cover it.
ByteBuffer WithHeaderField(ByteBuffer file, std::size_t at, std::uint64_t value, int size) {
    for (int i = 0; i < size; ++i) file[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    FixChecksum(file);  // a forger who knows the format
    return file;
}

// Gets a change past the checksum, so that the check behind it has to answer. A flipped salt gives
// Tampered by Flip alone, but WrongPassword here, because the key derived from it no longer opens
// the sealed key.
ByteBuffer FlipWithChecksum(const ByteBuffer& file, std::size_t at) {
    ByteBuffer changed = Flip(file, at);
    FixChecksum(changed);
    return changed;
}

struct Row {
    std::string name;
    ByteBuffer file;
    FileOutcome expected;
    // Most rows are read with the right password, so only a row about another one names it.
    Text password = kPassword;
};

std::vector<Row> MalformedRows() {
    const ByteBuffer good = ContainerBytes(RandomBytes(140000, 11), kPassword);
    const std::size_t end = good.size();
    // The stream is 76 bytes of records, 140,000 of content and 48 of payload overhead, or
    // 140,124; two chunks of 65,536 leave 9,052. If the format changes, this fails first and
    // explains the rows that then miss their targets.
    EXPECT_EQ(end, Layout::kChunk2 + 9052 + format::kTagSize) << "layout assumed by the rows";
    using S = FileOutcome;
    // Each slice keeps its tag, so the rows that swap, repeat or drop chunks contain only genuine
    // chunks. Their place in the stream is what must give them away.
    const ByteBuffer chunk0 = Slice(good, Layout::kChunk0, Layout::kChunk1);
    const ByteBuffer chunk1 = Slice(good, Layout::kChunk1, Layout::kChunk2);
    const ByteBuffer chunk2 = Slice(good, Layout::kChunk2, end);
    const ByteBuffer header = Slice(good, 0, Layout::kChunk0);

    // The rows follow the order of the checks. A wrong identifier or version is no container, even
    // when the checksum is stale too. Other damage, and derivation parameters outside the accepted
    // range, count as tampering. A consistent header whose sealed key does not open cannot be told
    // from a wrong password: log2 N = 5 derives another key and gives WrongPassword. A changed
    // header MAC is noticed only once the key has opened, hence Tampered.
    std::vector<Row> rows = {
        {"intact", good, S::Done},
        {"intact, other password", good, S::WrongPassword, "correct horse"},
        {"empty file", {}, S::NotContainer},
        {"foreign text file", Bytes("just some notes\n"), S::NotContainer},
        {"foreign file of a container's size", RandomBytes(end, 1), S::NotContainer},
        {"identifier flipped", Flip(good, 0), S::NotContainer},
        {"unknown version 2", WithHeaderField(good, format::kVersionOffset, 2, 2), S::NotContainer},
        {"unknown version 0", WithHeaderField(good, format::kVersionOffset, 0, 2), S::NotContainer},
        {"bit flipped in version", Flip(good, format::kVersionOffset), S::NotContainer},
        {"bit flipped in KDF id", Flip(good, format::kKdfOffset), S::Tampered},
        {"bit flipped in log2 N", Flip(good, format::kLogNOffset), S::Tampered},
        {"bit flipped in r", Flip(good, format::kROffset), S::Tampered},
        {"bit flipped in p", Flip(good, format::kPOffset), S::Tampered},
        {"bit flipped in salt", Flip(good, format::kSaltOffset + 7), S::Tampered},
        {"bit flipped in sealed key", Flip(good, format::kSealedKeyOffset + 3), S::Tampered},
        {"bit flipped in seal tag", Flip(good, format::kSealTagOffset + 15), S::Tampered},
        {"bit flipped in header MAC", Flip(good, format::kMacOffset), S::Tampered},
        {"bit flipped in checksum", Flip(good, format::kChecksumOffset + 1), S::Tampered},
        {"bit flipped in magic record", Flip(good, Layout::kMagic), S::Tampered},
        {"bit flipped in password check", Flip(good, Layout::kPasswordCheck + 31), S::Tampered},
        {"bit flipped in payload check", Flip(good, Layout::kPayloadCheck), S::Tampered},
        {"bit flipped in length field", Flip(good, Layout::kLength + 2), S::Tampered},
        {"bit flipped in payload, first chunk", Flip(good, Layout::kPayload + 100), S::Tampered},
        {"bit flipped in payload, middle chunk", Flip(good, Layout::kChunk1 + 5000), S::Tampered},
        {"bit flipped in first chunk's tag", Flip(good, Layout::kChunk1 - 1), S::Tampered},
        {"bit flipped in last chunk's tag", Flip(good, end - 1), S::Tampered},
        {"first two chunks swapped", Join({header, chunk1, chunk0, chunk2}), S::Tampered},
        {"final chunk duplicated", Join({good, chunk2}), S::Tampered},
        {"middle chunk duplicated", Join({header, chunk0, chunk1, chunk1, chunk2}), S::Tampered},
        {"middle chunk missing", Join({header, chunk0, chunk2}), S::Tampered},
        {"final chunk missing", Cut(good, Layout::kChunk2), S::Tampered},
        {"one byte appended", Join({good, {0}}), S::Tampered},
        {"a tag's worth appended", Join({good, ByteBuffer(16, 0)}), S::Tampered},
        {"a chunk's worth appended", Join({good, chunk1}), S::Tampered},
        {"header alone", header, S::Tampered},
        {"KDF id 2", WithHeaderField(good, format::kKdfOffset, 2, 1), S::Tampered},
        {"log2 N = 0", WithHeaderField(good, format::kLogNOffset, 0, 1), S::Tampered},
        {"log2 N = 18, above StreamLevel", WithHeaderField(good, format::kLogNOffset, 18, 1),
         S::Tampered},
        {"log2 N = 63", WithHeaderField(good, format::kLogNOffset, 63, 1), S::Tampered},
        {"log2 N = 255", WithHeaderField(good, format::kLogNOffset, 255, 1), S::Tampered},
        {"r = 0", WithHeaderField(good, format::kROffset, 0, 4), S::Tampered},
        {"r = 2^31", WithHeaderField(good, format::kROffset, 1u << 31, 4), S::Tampered},
        {"p = 0", WithHeaderField(good, format::kPOffset, 0, 4), S::Tampered},
        {"p = 2^32 - 1", WithHeaderField(good, format::kPOffset, 0xffffffffu, 4), S::Tampered},
        // Cheap and well-formed, but not what the key was sealed with.
        {"log2 N changed within the cap", WithHeaderField(good, format::kLogNOffset, 5, 1),
         S::WrongPassword},
        {"salt changed, checksum fixed", FlipWithChecksum(good, format::kSaltOffset),
         S::WrongPassword},
        {"sealed key changed, checksum fixed", FlipWithChecksum(good, format::kSealedKeyOffset),
         S::WrongPassword},
        {"header MAC changed, checksum fixed", FlipWithChecksum(good, format::kMacOffset + 9),
         S::Tampered},
    };

    // Streams that only a forger with the password could make.
    const Text passwordCheck = DigestOf(kPassword);
    // Seven bytes of content are enough for these rows, as they are about the records and not
    // about chunks.
    const ByteBuffer payload = test::EncipherPayload(Bytes("payload"), kPassword);
    // Writes the payload record by hand, as an 8-byte little-endian length and then the bytes, so
    // that the length can differ from what follows. For 2^40 the sixth byte is 1 and the others
    // are 0.
    const auto lengthField = [&](std::uint64_t length) {
        return StreamBytes([&](FileNumber file) {
            EXPECT_TRUE(WriteInt32(file, ContainerMagic));
            EXPECT_TRUE(WriteText(file, passwordCheck));
            EXPECT_TRUE(WriteText(file, DataDigest(payload)));
            std::uint8_t bytes[8];
            for (int i = 0; i < 8; ++i) bytes[i] = static_cast<std::uint8_t>(length >> (8 * i));
            EXPECT_TRUE(WriteBytes(file, bytes));
            EXPECT_TRUE(WriteBytes(file, payload));
        });
    };
    rows.push_back({"stream of another magic",
                    StreamBytes([](FileNumber file) { EXPECT_TRUE(WriteInt32(file, 12345)); }),
                    S::NotContainer});
    // Two bytes cannot fill the four of the magic, so the stream ends inside its first record.
    rows.push_back({"stream too short for the magic",
                    StreamBytes([](FileNumber file) { EXPECT_TRUE(WriteText(file, "ab")); }), S::NotContainer});
    rows.push_back({"empty stream", StreamBytes([](FileNumber) {}), S::NotContainer});
    // The stream opens with kPassword, but the record inside names another password, so this
    // outcome comes from the record check and not from the header.
    rows.push_back({"stream with the password check of another password",
                    StreamBytes([&](FileNumber file) {
                        EXPECT_TRUE(WriteInt32(file, ContainerMagic));
                        EXPECT_TRUE(WriteText(file, DigestOf("correct horse")));
                    }),
                    S::WrongPassword});
    rows.push_back({"stream ending after the password check", StreamBytes([&](FileNumber file) {
                        EXPECT_TRUE(WriteInt32(file, ContainerMagic));
                        EXPECT_TRUE(WriteText(file, passwordCheck));
                    }),
                    S::Tampered});
    // The digest belongs to the payload before the change. The stream's seals cover the changed
    // bytes and hold, so only the payload check can find the difference.
    rows.push_back({"payload changed under its check", StreamBytes([&](FileNumber file) {
                        ByteBuffer changed = payload;
                        changed[3] ^= 1;
                        EXPECT_TRUE(WriteInt32(file, ContainerMagic));
                        EXPECT_TRUE(WriteText(file, passwordCheck));
                        EXPECT_TRUE(WriteText(file, DataDigest(payload)));
                        EXPECT_TRUE(WriteByteBuffer(file, changed));
                    }),
                    S::Tampered});
    // Everything up to the payload's end is right; only the demand that the stream stops there
    // refuses this one.
    rows.push_back({"record after the payload", StreamBytes([&](FileNumber file) {
                        EXPECT_TRUE(WriteInt32(file, ContainerMagic));
                        EXPECT_TRUE(WriteText(file, passwordCheck));
                        EXPECT_TRUE(WriteText(file, DataDigest(payload)));
                        EXPECT_TRUE(WriteByteBuffer(file, payload));
                        EXPECT_TRUE(WriteInt32(file, 0));
                    }),
                    S::Tampered});
    // Claims far more than the stream holds. The heap limit in the test that runs the rows also
    // shows that this claim is not used as an allocation size.
    rows.push_back({"length field 2^40", lengthField(std::uint64_t{1} << 40), S::Tampered});
    rows.push_back({"length field 2^64 - 1", lengthField(~std::uint64_t{0}), S::Tampered});
    // One byte of the payload is left over after the claimed length.
    rows.push_back({"length field one short", lengthField(payload.size() - 1), S::Tampered});
    // The same hand-written form with the right length must pass, which shows that the three rows
    // above fail because of their length alone.
    rows.push_back({"length field exact", lengthField(payload.size()), S::Done});

    // The file cut at every record and chunk boundary, and one byte either side.
    const std::size_t boundaries[] = {8,
                                      format::kVersionOffset + 2,
                                      format::kSaltOffset,
                                      format::kMacOffset,
                                      Layout::kChunk0,
                                      Layout::kPasswordCheck,
                                      Layout::kPayloadCheck,
                                      Layout::kLength,
                                      Layout::kPayload,
                                      Layout::kChunk1,
                                      Layout::kChunk2,
                                      end};
    for (std::size_t boundary : boundaries) {
        for (int delta : {-1, 0, 1}) {
            // The -1 is converted to an unsigned value and wraps, which still gives one less than
            // the boundary; the smallest boundary is 8, so the result does not fall below 7.
            const std::size_t size = boundary + delta;
            // A cut cannot lengthen the file, and the whole file is no cut. Of the last boundary
            // only end - 1 remains.
            if (size >= end) continue;
            // With fewer than 8 bytes the identifier is incomplete, so 7 bytes are no container.
            // From 8 on the file has shown what it is, and what is missing counts as damage.
            rows.push_back({"cut to " + std::to_string(size) + " bytes", Cut(good, size),
                            size < 8 ? S::NotContainer : S::Tampered});
        }
    }
    return rows;
}

// Each row through the check alone, lanxiu-file's decrypt and the window's: the same
// outcome from each, a restored file only when Done, and nothing left on disk by a held
// file that the window would drop.
TEST(ContainerReader, EveryMalformedFileGivesItsOutcome) {
    TempDir dir;
    const auto path = dir.path() / "c";
    const auto restored = dir.path() / "restored";
    // Not created here: the held decrypt makes the folder when it needs it, which is why the
    // listing at the end of each row contains it.
    const auto heldFolder = dir.path() / "held";
    for (const Row& row : MalformedRows()) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(test::WriteFile(path, row.file));
        // No row expects this value, so a check that never assigned its result would be noticed.
        FileOutcome checked = FileOutcome::OpenFailed;
        // Only the check is measured; building the rows and writing the file stay outside.
        const std::size_t peak = PeakHeapDuring([&] { checked = CheckContainer(path, row.password); });
        EXPECT_EQ(Name(checked), Name(row.expected));
        // The blocks in flight and the read-ahead of sealed chunks are each at most the
        // file, and the check holds one block unless the payload fills more.
        if (kHeapCounted) {
            // For an empty file the limit is 128 KiB. A row that claims a payload of 2^40 bytes
            // gets hardly more, so a buffer sized by the claim would break it.
            EXPECT_LE(peak, 2 * row.file.size() + 128 * 1024) << "heap held by the check";
        }

        EXPECT_EQ(Name(DecryptContainerToFile(path, restored, row.password)), Name(row.expected));
        EXPECT_EQ(std::filesystem::exists(restored), row.expected == FileOutcome::Done);
        // Cleared for the next row, which would otherwise find this row's file and seem to have
        // restored one. Removing a file that is not there is no error.
        std::filesystem::remove(restored);

        HeldFile held;
        EXPECT_EQ(Name(DecryptContainerToHeldFile(path, row.password, heldFolder, held)),
                  Name(row.expected));
        if (row.expected == FileOutcome::Done) {
            // The rows that end in Done all have content, so an empty held file would mean that it
            // was lost.
            EXPECT_GT(held.size(), 0u);
        } else {
            EXPECT_EQ(held.size(), 0u) << "a failed decrypt drops what it held";
        }
        // Dropped before the folders are listed, so that what the listings show is what a
        // cancelled decrypt leaves behind.
        held.Cancel();
        EXPECT_EQ(test::FilesIn(heldFolder), std::vector<std::string>{});
        EXPECT_EQ(test::FilesIn(dir.path()), (std::vector<std::string>{"c", "held"}));
    }
}

// The fuzzer's corpus: named seeds carry their expected outcome before the first '-';
// every other input must merely keep the check's promises.
TEST(ContainerReader, FuzzCorpusKeepsItsPromises) {
    TempDir dir;
    int named = 0;
    int files = 0;
    for (const auto& entry :
         std::filesystem::directory_iterator(LANXIU_FIXTURES "/container_corpus")) {
        const std::string name = entry.path().filename().string();
        SCOPED_TRACE(name);
        // Inputs go to the function that the fuzzer's own header declares, so a stored input is
        // replayed under the promises stated there.
        const ByteBuffer input = test::ReadFile(entry.path());
        const fuzz::Outcome outcome =
            fuzz::RunContainerInput(input.data(), input.size(), dir.path() / "scratch");
        ++files;
        EXPECT_EQ(outcome.violation, nullptr) << outcome.violation;
        // Without a '-' in the name, find gives npos and the prefix is the whole name, which then
        // counts as a seed only if it equals one of the kinds below.
        const std::string prefix = name.substr(0, name.find('-'));
        const std::pair<const char*, FileOutcome> seeds[] = {
            {"ok", FileOutcome::Done},
            {"notcontainer", FileOutcome::NotContainer},
            {"wrongpassword", FileOutcome::WrongPassword},
            {"tampered", FileOutcome::Tampered}};
        for (const auto& [kind, expected] : seeds) {
            if (prefix == kind) {
                ++named;
                EXPECT_EQ(Name(outcome.outcome), Name(expected));
            }
        }
    }
    // An empty or incomplete corpus would otherwise pass, since the loop would have little or
    // nothing to check.
    EXPECT_GE(named, 8) << "the named seeds are missing from the corpus";
    std::cout << "replayed " << files << " corpus files\n";
}

}  // namespace
}  // namespace lanxiu
