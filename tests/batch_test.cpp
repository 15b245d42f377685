// Many files through the single-file steps at once: their names in the result folder,
// the three answers to a taken name, a folder's tree, failures among successes, a stop
// part-way, and a fresh salt for every container.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "filecrypt/batch.h"
#include "filecrypt/container.h"
#include "runtime/cipher_file.h"
#include "runtime/cipher_file_format.h"
#include "tests/crypto_test_support.h"

namespace lanxiu {
namespace {

using test::Bytes;
using test::RandomBytes;
namespace fs = std::filesystem;

const Text kPassword = "批量 密码";

class Batch : public ::testing::Test {
protected:
    // Names from UTF-8 literals: a narrow path on Windows would be read in the ANSI code page.
    static fs::path U8(const std::string& name) {
        return fs::path(std::u8string(reinterpret_cast<const char8_t*>(name.data()), name.size()));
    }
    fs::path In(const std::string& name) const { return dir_.path() / "in" / U8(name); }
    fs::path Out(const std::string& name = "") const { return dir_.path() / "out" / U8(name); }

    // A plain file under in/, made with its folders.
    fs::path Plain(const std::string& name, const ByteBuffer& content) {
        const fs::path path = In(name);
        fs::create_directories(path.parent_path());
        EXPECT_TRUE(test::WriteFile(path, content));
        return path;
    }

    BatchResult Run(BatchDirection direction, std::vector<fs::path> inputs, TakenName policy,
                    bool recurse = false, unsigned workers = 0,
                    WorkProgress* progress = nullptr) {
        const BatchPlan plan = PlanBatch({direction, std::move(inputs), Out(), recurse});
        return RunBatch(plan, kPassword, policy, progress, workers);
    }

    // What a container restores to, read back through the single-file step.
    ByteBuffer Restored(const fs::path& container) {
        const fs::path plain = dir_.path() / "restored";
        fs::remove(plain);
        if (DecryptContainer(container, plain, kPassword, OutputRule::RefuseInput) !=
            FileOutcome::Done)
            return Bytes("<no container>");
        return test::ReadFile(plain);
    }

    test::TempDir dir_;
};

TEST(BatchNames, AResultTakesThePartAfterTheLastSeparator) {
    const struct {
        const char8_t* path;
        const char8_t* name;
    } cases[] = {
        {u8"/home/user/docs/report.doc", u8"report.doc"},
        {u8"report.doc", u8"report.doc"},
        {u8"docs/季度 报告.tar.gz", u8"季度 报告.tar.gz"},
        {u8"/home/user/docs/", u8""},
        {u8"", u8""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ResultName(c.path), fs::path(c.name));
}

TEST(BatchNames, WorkersAreBoundByCoresFilesAndTheDerivationsMemory) {
    const unsigned byMemory =
        static_cast<unsigned>(kBatchDerivationMemory / KeyDerivationMemory(StreamLevel));
    ASSERT_GE(byMemory, 2u);
    EXPECT_LE(std::uint64_t{byMemory} * KeyDerivationMemory(StreamLevel), kBatchDerivationMemory);
    const struct {
        std::size_t files;
        unsigned cores;
        unsigned workers;
    } cases[] = {
        {1000, 1000, byMemory}, {1000, 2, 2}, {1, 64, 1}, {3, 64, 3}, {0, 0, 1}, {5, 0, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BatchWorkers(c.files, c.cores), c.workers) << c.files << " files, " << c.cores;
}

// Side by side on four workers: every file under its own name, and back again; every
// container with a salt of its own, also for the same content under the same password.
TEST_F(Batch, FilesRoundTripUnderTheirOwnNamesEachWithItsOwnSalt) {
    std::vector<fs::path> inputs;
    std::vector<ByteBuffer> contents;
    for (int i = 0; i < 6; ++i) {
        contents.push_back(i < 3 ? Bytes("the same content") : RandomBytes(70000 * i, i));
        inputs.push_back(Plain("file " + std::to_string(i) + ".bin", contents.back()));
    }
    WorkProgress progress;
    const BatchResult encrypted =
        Run(BatchDirection::Encrypt, inputs, TakenName::Skip, false, 4, &progress);
    EXPECT_EQ(encrypted.done, 6u);
    EXPECT_EQ(encrypted.failed + encrypted.undone, 0u);
    EXPECT_EQ(progress.Percent(), 100);
    EXPECT_EQ(progress.Remaining(), 0u);

    std::set<ByteBuffer> salts;
    std::vector<fs::path> containers;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const BatchFileResult& file = encrypted.files[i];
        EXPECT_EQ(file.outcome, FileOutcome::Done);
        EXPECT_EQ(file.input, inputs[i]);
        EXPECT_EQ(file.output, Out() / inputs[i].filename());
        const ByteBuffer container = test::ReadFile(file.output);
        ASSERT_GE(container.size(), cipher_file_format::kHeaderSize);
        const auto salt = container.begin() + cipher_file_format::kSaltOffset;
        salts.emplace(salt, salt + cipher_file_format::kSaltSize);
        containers.push_back(file.output);
    }
    EXPECT_EQ(salts.size(), inputs.size());

    fs::rename(Out(), dir_.path() / "containers");
    for (fs::path& container : containers) container = dir_.path() / "containers" / container.filename();
    const BatchResult decrypted = Run(BatchDirection::Decrypt, containers, TakenName::Skip, false, 4);
    EXPECT_EQ(decrypted.done, 6u);
    for (std::size_t i = 0; i < inputs.size(); ++i)
        EXPECT_EQ(test::ReadFile(Out() / inputs[i].filename()), contents[i]) << i;
}

// A name that is taken, by a file that was there or by another file of the batch: kept
// unless the answer is Replace, and a file of the batch is never replaced.
TEST_F(Batch, ATakenNameIsReplacedOnlyWhenTheAnswerSaysSo) {
    const fs::path a = Plain("one/a.txt", Bytes("new a"));
    const fs::path twin = Plain("two/a.txt", Bytes("twin of a"));
    const fs::path b = Plain("one/b.txt", Bytes("new b"));
    const struct {
        const char* name;
        TakenName policy;
        FileOutcome a, twin;
        const char* twinOutput;
        bool oldKept;
        const char* aOutput;
    } cases[] = {
        {"replace", TakenName::Replace, FileOutcome::Done, FileOutcome::Done, "a (2).txt", false,
         "a.txt"},
        {"skip", TakenName::Skip, FileOutcome::NameTaken, FileOutcome::NameTaken, "a.txt", true,
         "a.txt"},
        {"keep both", TakenName::KeepBoth, FileOutcome::Done, FileOutcome::Done, "a (3).txt", true,
         "a (2).txt"},
    };
    for (const auto& c : cases) {
        fs::remove_all(Out());
        fs::create_directories(Out());
        ASSERT_TRUE(test::WriteFile(Out("a.txt"), Bytes("old a")));
        const BatchPlan plan =
            PlanBatch({BatchDirection::Encrypt, {a, b, twin}, Out(), false});
        EXPECT_TRUE(AnyNameTaken(plan)) << c.name;
        EXPECT_TRUE(plan.items[0].taken && !plan.items[1].taken && plan.items[2].taken) << c.name;

        const BatchResult result = RunBatch(plan, kPassword, c.policy, nullptr, 1);
        EXPECT_EQ(result.files[0].outcome, c.a) << c.name;
        EXPECT_EQ(result.files[0].output, Out(c.aOutput)) << c.name;
        EXPECT_EQ(result.files[1].outcome, FileOutcome::Done) << c.name;
        EXPECT_EQ(result.files[2].outcome, c.twin) << c.name;
        EXPECT_EQ(result.files[2].output, Out(c.twinOutput)) << c.name;
        EXPECT_EQ(result.failed, c.a == FileOutcome::Done ? 0u : 2u) << c.name;
        if (c.oldKept) {
            EXPECT_EQ(test::ReadFile(Out("a.txt")), Bytes("old a")) << c.name;
        }
        if (c.a == FileOutcome::Done) {
            EXPECT_EQ(Restored(Out(c.aOutput)), Bytes("new a")) << c.name;
            EXPECT_EQ(Restored(Out(c.twinOutput)), Bytes("twin of a")) << c.name;
        }
        EXPECT_EQ(Restored(Out("b.txt")), Bytes("new b")) << c.name;
    }

    fs::remove_all(Out());
    EXPECT_FALSE(AnyNameTaken(PlanBatch({BatchDirection::Encrypt, {a, b}, Out(), false})));
}

TEST_F(Batch, AFolderGoesIntoACopyOfItsTreeOnlyWhenAskedTo) {
    Plain("tree/top.txt", Bytes("top"));
    Plain("tree/sub/mid.txt", Bytes("mid"));
    Plain("tree/sub/deeper/low.txt", Bytes("low"));
    fs::create_directories(In("tree/empty"));
    const fs::path single = Plain("single.txt", Bytes("single"));

    const BatchResult flat = Run(BatchDirection::Encrypt, {In("tree"), single}, TakenName::Skip);
    ASSERT_EQ(flat.files.size(), 2u);
    // A folder alone is what the single-file road refuses, and nothing is written for it.
    EXPECT_EQ(flat.files[0].outcome, FileOutcome::InputUnreadable);
    EXPECT_EQ(flat.files[1].outcome, FileOutcome::Done);
    EXPECT_EQ(test::FilesIn(Out()), std::vector<std::string>{"single.txt"});

    fs::remove_all(Out());
    // Given with a trailing separator, as a shell's completion writes it.
    const BatchResult deep = Run(BatchDirection::Encrypt, {In("tree/"), single}, TakenName::Skip, true);
    EXPECT_EQ(deep.done, 4u);
    EXPECT_EQ(deep.failed, 0u);
    EXPECT_EQ(Restored(Out("tree/top.txt")), Bytes("top"));
    EXPECT_EQ(Restored(Out("tree/sub/mid.txt")), Bytes("mid"));
    EXPECT_EQ(Restored(Out("tree/sub/deeper/low.txt")), Bytes("low"));
    EXPECT_EQ(Restored(Out("single.txt")), Bytes("single"));

    // And back: the containers' tree becomes the restored tree.
    fs::rename(Out(), dir_.path() / "sealed");
    const BatchResult back =
        Run(BatchDirection::Decrypt, {dir_.path() / "sealed" / "tree"}, TakenName::Skip, true);
    EXPECT_EQ(back.done, 3u);
    EXPECT_EQ(test::ReadFile(Out("tree/sub/deeper/low.txt")), Bytes("low"));
}

// Each file fails as it would alone, with nothing written for it, and the others go on.
TEST_F(Batch, AFailureAmongSuccessesIsThatFilesAlone) {
    const fs::path plain = Plain("plain.txt", Bytes("not a container"));
    ASSERT_EQ(Run(BatchDirection::Encrypt, {Plain("good.txt", Bytes("good"))}, TakenName::Skip).done, 1u);
    fs::rename(Out("good.txt"), In("good.lx"));
    ASSERT_EQ(EncryptToContainer(plain, In("other.lx"), "another password", OutputRule::RefuseInput),
              FileOutcome::Done);
    ByteBuffer damaged = test::ReadFile(In("good.lx"));
    damaged[damaged.size() - 3] ^= 1;
    ASSERT_TRUE(test::WriteFile(In("damaged.lx"), damaged));

    const std::vector<fs::path> inputs = {In("missing.lx"), In("good.lx"), In("other.lx"),
                                          plain, In("damaged.lx")};
    const FileOutcome expected[] = {FileOutcome::OpenFailed, FileOutcome::Done,
                                    FileOutcome::WrongPassword, FileOutcome::NotContainer,
                                    FileOutcome::Tampered};
    const BatchResult result = Run(BatchDirection::Decrypt, inputs, TakenName::Skip, false, 3);
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        EXPECT_EQ(result.files[i].outcome, expected[i]) << inputs[i];
        // The single-file road gives the same for the same file.
        EXPECT_EQ(DecryptContainer(inputs[i], dir_.path() / "alone", kPassword, OutputRule::RefuseInput),
                  expected[i])
            << inputs[i];
    }
    EXPECT_EQ(result.done, 1u);
    EXPECT_EQ(result.failed, 4u);
    EXPECT_EQ(test::FilesIn(Out()), std::vector<std::string>{"good.lx"});
    EXPECT_EQ(test::ReadFile(Out("good.lx")), Bytes("good"));

    const BatchResult missing =
        Run(BatchDirection::Encrypt, {In("missing.txt"), plain}, TakenName::Replace);
    EXPECT_EQ(missing.files[0].outcome, FileOutcome::InputMissing);
    EXPECT_EQ(missing.files[1].outcome, FileOutcome::Done);
}

// Stopped while the second of three files is being written: the first stays whole, the
// second leaves nothing behind, the third is never started.
TEST_F(Batch, AStopEndsTheFileBeingWrittenAndKeepsWhatIsFinished) {
    const std::vector<fs::path> inputs = {Plain("first.bin", RandomBytes(5000, 1)),
                                          Plain("second.bin", RandomBytes(40 << 20, 2)),
                                          Plain("third.bin", RandomBytes(5000, 3))};
    WorkProgress progress;
    std::optional<std::uint64_t> firstEnded;
    std::uint64_t stoppedAt = 0;
    progress.OnAdvance([&] {
        // The first file is whole before the second one's count begins; the stop comes
        // with the second file's first block, which counts for more than a MiB (the end
        // of the first counts for a unit).
        if (!firstEnded && fs::exists(Out("first.bin"))) {
            firstEnded = progress.Done();
        } else if (firstEnded && progress.Done() > *firstEnded + (1 << 20) &&
                   !progress.StopRequested()) {
            stoppedAt = progress.Done();
            progress.RequestStop();
        }
    });
    const BatchResult result =
        Run(BatchDirection::Encrypt, inputs, TakenName::Skip, false, 1, &progress);
    ASSERT_TRUE(firstEnded.has_value());
    EXPECT_GT(stoppedAt, *firstEnded);
    EXPECT_EQ(result.files[0].outcome, FileOutcome::Done);
    EXPECT_EQ(result.files[1].outcome, FileOutcome::Cancelled);
    EXPECT_EQ(result.files[2].outcome, FileOutcome::Cancelled);
    EXPECT_EQ(result.done, 1u);
    EXPECT_EQ(result.undone, 2u);
    EXPECT_EQ(test::FilesIn(Out()), std::vector<std::string>{"first.bin"});
    EXPECT_EQ(Restored(Out("first.bin")), test::ReadFile(inputs[0]));
}

}  // namespace
}  // namespace lanxiu
