// The file page's commands through the real window: pick, encrypt, decrypt and the
// result folders, with real files in a temporary program directory.
#include "filecrypt/file_commands.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>
#include <random>
#include <system_error>
#include <thread>
#include <utility>

#include "filecrypt/container.h"
#include "fileio/whole_file.h"
#include "platform/gb18030.h"
#include "platform/text.h"
#include "filecrypt/cipher_file_path.h"
#include "runtime/cipher_file.h"
#include "runtime/data_protection.h"
#include "ui/background_work.h"
#include "ui/result_folders.h"
#include "container_builder.h"
#include "latch.h"
#include "window_fixture.h"

namespace lanxiu {
namespace {

// Cheap key derivation for containers that a test prepares itself; the header
// records the cost, so the commands read them as they read any other.
constexpr int kCheapLevel = 0;
using test::WriteContainerAtLevel;

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

ByteBuffer Buffer(const QByteArray& bytes) { return ByteBuffer(bytes.begin(), bytes.end()); }

std::filesystem::path Native(const QString& path) {
    return std::filesystem::path(path.toStdU16String());
}

class FileCommandsTest : public MainWindowTest {
protected:
    QString Path(const QString& name) const { return dir.filePath(name); }
    QString Status() const { return window->状态栏->text(); }
    void Type(const QString& file, const QString& password, const QString& confirmation) {
        window->文件名编辑框->setText(file);
        window->密码编辑框->setText(password);
        window->密码编辑框1->setText(confirmation);
    }
    void Confirm(const QString& file) { window->通用对话框1.setFileName(file); }
    void Encrypt() { QTest::mouseClick(window->加密, Qt::LeftButton); }
    void Decrypt() { QTest::mouseClick(window->解密, Qt::LeftButton); }
    // As the program writes them: with the system's own separators.
    QString EncryptedDir() const { return QDir::toNativeSeparators(dir.path() + "/已加密文件"); }
    QString DecryptedDir() const { return QDir::toNativeSeparators(dir.path() + "/已解密文件"); }
    QString InEncryptedDir(const QString& name) const {
        return EncryptedDir() + QDir::separator() + name;
    }
    QString InDecryptedDir(const QString& name) const {
        return DecryptedDir() + QDir::separator() + name;
    }
};

TEST_F(FileCommandsTest, BinaryFileRoundTripsWithAChinesePassword) {
    QByteArray original(300 * 1024, '\0');
    std::mt19937 rng(7);
    for (char& c : original) c = static_cast<char>(rng());
    WriteAll(Path("report.doc"), original);
    // The euro sign is outside GBK; code page 936 alone (Wine 8) refuses it.
    const QString password =
        ConverterCoversGb18030() ? QStringLiteral("岚岫 密码€1") : QStringLiteral("岚岫 密码1");

    desktop.openAnswers.push_back(Path("report.doc"));
    QTest::mouseClick(window->浏览按钮, Qt::LeftButton);
    EXPECT_EQ(window->文件名编辑框->text(), Path("report.doc"));
    EXPECT_EQ(desktop.openCalls.at(0).title, QStringLiteral("请输入欲加解密的文件名："));

    window->密码编辑框->setText(password);
    window->密码编辑框1->setText(password);
    desktop.saveAnswers.push_back(InEncryptedDir("report.doc"));
    Encrypt();
    EXPECT_EQ(Status(), QStringLiteral("加密：创建加密文件成功！"));
    EXPECT_EQ(desktop.saveCalls.at(0).title, QStringLiteral("请输入欲保存到的文件名："));
    EXPECT_EQ(desktop.saveCalls.at(0).fileName, InEncryptedDir("report.doc"));
    EXPECT_TRUE(QFileInfo(EncryptedDir()).isDir());
    const QByteArray container = ReadAll(InEncryptedDir("report.doc"));
    EXPECT_GT(container.size(), original.size());
    EXPECT_EQ(container.indexOf(original.left(64)), -1);
    EXPECT_EQ(ReadAll(Path("report.doc")), original);  // the original is untouched

    // Restore it: the open dialog confirms the container, the confirmation box is not read.
    desktop.openAnswers.push_back(InEncryptedDir("report.doc"));
    QTest::mouseClick(window->浏览按钮, Qt::LeftButton);
    window->密码编辑框1->setText(QStringLiteral("anything else"));
    desktop.saveAnswers.push_back(InDecryptedDir("report.doc"));
    Decrypt();
    EXPECT_EQ(Status(), QStringLiteral("解密：创建解密文件成功！"));
    EXPECT_EQ(desktop.saveCalls.at(1).fileName, InDecryptedDir("report.doc"));
    EXPECT_EQ(ReadAll(InDecryptedDir("report.doc")), original);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);  // the busy pointer is gone
}

// Every refusal and every result text, each from its own starting point.
TEST_F(FileCommandsTest, EveryOutcomeHasItsText) {
    const Text pw = EncodeGbk(QStringLiteral("口令"));
    auto container = [&](const QString& name, const QByteArray& content) {
        ASSERT_TRUE(WriteContainerAtLevel(Native(Path(name)), pw, Buffer(content), kCheapLevel));
    };
    struct Case {
        const char* name;
        std::function<void()> arrange;
        bool encrypt;
        const char* status;
        std::function<void()> check = [] {};
    };
    const std::vector<Case> cases = {
        {"empty password with a filled confirmation", [&] { Type(Path("a.txt"), "", "x"); }, true,
         "加密：密码不能为空"},
        {"entries differ in letter case", [&] { Type(Path("a.txt"), "Secret", "secret"); }, true,
         "加密：两次输入的密码不一致"},
        // No save dialog is about to open, so no result folder is made.
        {"no file chosen", [&] { Type("", "口令", "口令"); }, true,
         "加密：指定文件不存在，未选择任何文件！",
         [&] {
             EXPECT_TRUE(desktop.saveCalls.empty());
             EXPECT_FALSE(QFileInfo::exists(EncryptedDir()));
         }},
        {"missing file typed by hand", [&] { Type(Path("nope.txt"), "口令", "口令"); }, true,
         "加密：指定文件不存在，未选择任何文件！",
         [&] { EXPECT_FALSE(QFileInfo::exists(EncryptedDir())); }},
#ifndef _WIN32
        // Reading a pipe would wait for a writer that never comes, and /dev/zero never
        // ends: neither is read, and the user is told at once. (Windows has neither in
        // its file system.)
        {"a named pipe typed by hand",
         [&] {
             ASSERT_EQ(::mkfifo(QFile::encodeName(Path("pipe")).constData(), 0600), 0);
             Type(Path("pipe"), "口令", "口令");
         },
         true, "加密：无法读取指定文件！", [&] { EXPECT_TRUE(desktop.saveCalls.empty()); }},
        {"a device typed by hand", [&] { Type("/dev/zero", "口令", "口令"); }, true,
         "加密：无法读取指定文件！", [&] { EXPECT_TRUE(desktop.saveCalls.empty()); }},
#endif
        {"save dialog cancelled",
         [&] {
             WriteAll(Path("a.txt"), "abc");
             Type(Path("a.txt"), "口令", "口令");
             desktop.saveAnswers.push_back(std::nullopt);
         },
         true, "加密：正在加密，请稍等...", [&] { EXPECT_TRUE(QDir(EncryptedDir()).isEmpty()); }},
        {"input cannot be read (a folder in its place)",
         [&] {
             QDir().mkpath(Path("folder.txt"));
             Type(Path("folder.txt"), "口令", "口令");
             desktop.saveAnswers.push_back(InEncryptedDir("folder.txt"));
         },
         true, "加密：无法读取指定文件！",
         [&] {
             EXPECT_TRUE(desktop.saveCalls.empty());
             EXPECT_FALSE(QFileInfo::exists(InEncryptedDir("folder.txt")));
         }},
        {"output cannot be written (under a plain file)",
         [&] {
             WriteAll(Path("a.txt"), "abc");
             Type(Path("a.txt"), "口令", "口令");
             desktop.saveAnswers.push_back(Path("a.txt") + "/out.bin");
         },
         true, "加密：创建加密文件失败！"},
        {"output is the input itself",
         [&] {
             WriteAll(Path("a.txt"), "abc");
             Type(Path("a.txt"), "口令", "口令");
             desktop.saveAnswers.push_back(dir.path() + "/./a.txt");
         },
         true, "加密：保存路径不能与原文件相同，否则原文件将被覆盖！",
         [&] { EXPECT_EQ(ReadAll(Path("a.txt")), "abc"); }},
        {"empty file",
         [&] {
             WriteAll(Path("empty.txt"), "");
             Type(Path("empty.txt"), "口令", "口令");
             desktop.saveAnswers.push_back(Path("empty.lx"));
         },
         true, "加密：创建加密文件成功！",
         [&] {
             EXPECT_EQ(test::DecryptedContent(Native(Path("empty.lx")), pw), ByteBuffer());
         }},
        {"empty file-name box", [&] { Type("", "口令", ""); }, false,
         "解密：打开指定加密文件失败，未选择任何文件！",
         [&] { EXPECT_FALSE(QFileInfo::exists(DecryptedDir())); }},
#ifndef _WIN32
        {"a named pipe as the container",
         [&] {
             ASSERT_EQ(::mkfifo(QFile::encodeName(Path("pipe.lx")).constData(), 0600), 0);
             Type(Path("pipe.lx"), "口令", "");
         },
         false, "解密：打开指定加密文件失败，未选择任何文件！"},
#endif
        {"missing container", [&] { Type(Path("gone.lx"), "口令", ""); }, false,
         "解密：打开指定加密文件失败，未选择任何文件！"},
        {"not a container",
         [&] {
             WriteAll(Path("plain.txt"), "just some text, no container at all");
             Type(Path("plain.txt"), "口令", "");
         },
         false, "解密：指定文件不是加密文件！"},
        {"wrong password",
         [&] {
             container("c.lx", "secret data");
             Type(Path("c.lx"), "口令2", "");
         },
         false, "解密：不正确的密码！"},
        {"tampered payload",
         [&] {
             container("c.lx", QByteArray(5000, 'x'));
             QByteArray bytes = ReadAll(Path("c.lx"));
             bytes[bytes.size() - 100] = static_cast<char>(bytes[bytes.size() - 100] ^ 0x01);
             WriteAll(Path("c.lx"), bytes);
             Type(Path("c.lx"), "口令", "");
         },
         false, "解密：文件已经被非法篡改！"},
        {"written under other inner keys",
         [&] {
             // A container as a build with other inner keys writes it: every check
             // passes, only the cascade's key checks tell.
             ByteBuffer payload = Buffer("user bytes");
             for (const Text& key : {Text("other key 1"), Text("other key 2"), pw})
                 payload = CipherData(payload, key);
             FileNumber f = OpenCipherFile(Native(Path("foreign.lx")), 4, pw, kCheapLevel);
             ASSERT_NE(f, 0);
             ASSERT_TRUE(WriteInt32(f, ContainerMagic));
             ASSERT_TRUE(WriteText(f, DataDigest(ToByteBuffer(pw))));
             ASSERT_TRUE(WriteText(f, DataDigest(payload)));
             ASSERT_TRUE(WriteByteBuffer(f, payload));
             ASSERT_EQ(CloseCipherFile(f), CipherFileStatus::Intact);
             Type(Path("foreign.lx"), "口令", "");
             desktop.saveAnswers.push_back(Path("foreign.out"));
         },
         false, "解密：文件无法恢复，它不是用本程序的内部密钥加密的！",
         [&] { EXPECT_FALSE(QFileInfo::exists(Path("foreign.out"))); }},
        {"save dialog cancelled after a good read",
         [&] {
             container("c.lx", "data");
             Type(Path("c.lx"), "口令", "");
             desktop.saveAnswers.push_back(std::nullopt);
         },
         false, "解密：正在解密，请稍等...", [&] { EXPECT_TRUE(QDir(DecryptedDir()).isEmpty()); }},
        {"restored file cannot be written (a folder in its place)",
         [&] {
             container("c.lx", "data");
             QDir().mkpath(Path("taken/inner"));
             Type(Path("c.lx"), "口令", "");
             desktop.saveAnswers.push_back(Path("taken"));
         },
         false, "解密：创建解密文件失败！",
         [&] { EXPECT_TRUE(QFileInfo(Path("taken/inner")).isDir()); }},
        {"existing restored file is replaced",
         [&] {
             container("c.lx", "new content");
             WriteAll(Path("old.txt"), "old content that is longer");
             Type(Path("c.lx"), "口令", "");
             desktop.saveAnswers.push_back(Path("old.txt"));
         },
         false, "解密：创建解密文件成功！",
         [&] { EXPECT_EQ(ReadAll(Path("old.txt")), "new content"); }},
        {"the container replaced by its own content",
         [&] {
             container("c.lx", "inside");
             Type(Path("c.lx"), "口令", "");
             desktop.saveAnswers.push_back(Path("c.lx"));
         },
         false, "解密：创建解密文件成功！", [&] { EXPECT_EQ(ReadAll(Path("c.lx")), "inside"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        desktop = FakeDesktop();
        for (const QString& entry :
             QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot))
            QFileInfo(Path(entry)).isDir() ? QDir(Path(entry)).removeRecursively()
                                           : QFile::remove(Path(entry));
        window->状态栏->setText(QStringLiteral("状态栏：文件加密可用于发送加密邮件。"));
        c.arrange();
        c.encrypt ? Encrypt() : Decrypt();
        EXPECT_EQ(Status(), QString::fromUtf8(c.status));
        c.check();
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
}

TEST_F(FileCommandsTest, AnExistingContainerIsReplacedOnlyByACompleteOne) {
    WriteAll(Path("a.txt"), "fresh");
    WriteAll(Path("out.lx"), "an older file in the way");
    Type(Path("a.txt"), "pw", "pw");
    desktop.saveAnswers.push_back(Path("out.lx"));
    Encrypt();
    EXPECT_EQ(Status(), QStringLiteral("加密：创建加密文件成功！"));
    EXPECT_EQ(test::DecryptedContent(Native(Path("out.lx")), "pw"), Buffer("fresh"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);  // no temporary file left
}

// Every file below the folder, by its path relative to it: temporary files included.
QStringList FilesBelow(const QString& folder) {
    QStringList found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) found << QDir(folder).relativeFilePath(it.next());
    found.sort();
    return found;
}

// Esc while the work runs stops it at its next block: the status says so, no file or
// temporary file is left, and a target that was there keeps its bytes. The work is held
// after its first block until the key has been pressed.
TEST_F(FileCommandsTest, EscStopsTheWorkAndLeavesNothingBehind) {
    // Three blocks of the stream, so that a next block always follows the first.
    QByteArray content(12 * 1024 * 1024 + 5, '\0');
    std::mt19937 rng(11);
    for (char& c : content) c = static_cast<char>(rng());
    const QByteArray old = "the file that was there before";
    struct Case {
        const char* name;
        bool encrypt;
        int escInRun;         // which of the command's runs: decrypting reads, then writes
        const char* target;   // where the save dialog points; nullptr: it is never asked
        bool targetExists;
        bool escToFocusedBox; // the key goes where the keyboard sends it, not to the window
        const char* status;
    };
    const Case cases[] = {
        {"encrypt to a new file", true, 1, "new.lx", false, false, "加密：操作已取消。"},
        {"encrypt over an existing file", true, 1, "old.lx", true, false, "加密：操作已取消。"},
        {"decrypt while reading the container", false, 1, nullptr, false, true,
         "解密：操作已取消。"},
        {"decrypt to a new file", false, 2, "new.out", false, false, "解密：操作已取消。"},
        {"decrypt over an existing file", false, 2, "old.out", true, true, "解密：操作已取消。"},
        {"decrypt over its own container", false, 2, "c.lx", true, false, "解密：操作已取消。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        desktop = FakeDesktop();
        QDir(dir.path()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(dir.path()));
        WriteAll(Path("plain.bin"), content);
        ASSERT_TRUE(WriteContainerAtLevel(Native(Path("c.lx")), "pw", Buffer(content), kCheapLevel));
        if (c.targetExists && QString(c.target) != "c.lx") WriteAll(Path(c.target), old);
        const QByteArray containerBefore = ReadAll(Path("c.lx"));
        const QStringList before = FilesBelow(dir.path());
        Type(Path(c.encrypt ? "plain.bin" : "c.lx"), "pw", "pw");
        if (c.target) desktop.saveAnswers.push_back(Path(c.target));

        Latch latch;
        int runs = 0;
        bool pressed = false;
        BackgroundWork::WatchProgress([&](WorkProgress& progress) {
            if (++runs != c.escInRun) return;
            progress.OnAdvance([&, first = true]() mutable {
                if (!std::exchange(first, false)) return;
                QMetaObject::invokeMethod(
                    window.get(),
                    [&] {
                        QWidget* receiver = window.get();
                        if (c.escToFocusedBox) {
                            window->密码编辑框->setFocus();
                            receiver = window->密码编辑框;
                        }
                        QTest::keyClick(receiver, Qt::Key_Escape);
                        pressed = true;
                        latch.Open();
                    },
                    Qt::QueuedConnection);
                EXPECT_TRUE(latch.Wait());
            });
        });
        c.encrypt ? Encrypt() : Decrypt();
        BackgroundWork::WatchProgress({});

        EXPECT_TRUE(pressed);
        EXPECT_EQ(runs, c.escInRun);  // no step ran after the stop
        EXPECT_EQ(Status(), QString::fromUtf8(c.status));
        EXPECT_EQ(desktop.saveCalls.size(), c.target ? 1u : 0u);
        // The result folder that the save dialog was proposed in may now exist, empty.
        EXPECT_EQ(FilesBelow(dir.path()), before);
        EXPECT_EQ(ReadAll(Path("plain.bin")), content);
        EXPECT_EQ(ReadAll(Path("c.lx")), containerBefore);
        if (c.targetExists && QString(c.target) != "c.lx") {
            EXPECT_EQ(ReadAll(Path(c.target)), old);
        }
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
    // The window takes input and runs the next command as ever.
    Type(Path("plain.bin"), "pw", "pw");
    desktop.saveAnswers.push_back(Path("done.lx"));
    Encrypt();
    EXPECT_EQ(Status(), QStringLiteral("加密：创建加密文件成功！"));
}

// The system has no thread for the work (its limit of threads reached): the command ends
// as when the flow's own helper threads cannot start, with nothing written, and the
// window runs the next command as ever.
TEST_F(FileCommandsTest, WorkThatGetsNoThreadEndsTheCommandAsOutOfResources) {
    const QByteArray content = "the plain content";
    struct Case {
        const char* name;
        bool encrypt;
        int failingStart;  // which of the command's runs gets no thread
        const char* target;
        const char* status;
    };
    const Case cases[] = {
        {"encrypt", true, 1, "new.lx", "加密：文件太大，内存不足，无法加密！"},
        {"decrypt while reading the container", false, 1, "new.out",
         "解密：文件太大，内存不足，无法解密！"},
        {"decrypt while writing the restored file", false, 2, "new.out",
         "解密：文件太大，内存不足，无法解密！"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        desktop = FakeDesktop();
        QDir(dir.path()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(dir.path()));
        WriteAll(Path("plain.bin"), content);
        ASSERT_TRUE(
            WriteContainerAtLevel(Native(Path("c.lx")), "pw", Buffer(content), kCheapLevel));
        const QByteArray containerBefore = ReadAll(Path("c.lx"));
        const QStringList before = FilesBelow(dir.path());
        Type(Path(c.encrypt ? "plain.bin" : "c.lx"), "pw", "pw");
        desktop.saveAnswers.push_back(Path(c.target));

        int starts = 0;
        BackgroundWork::StartWorkersWith([&](std::function<void()> body) {
            if (++starts == c.failingStart)
                throw std::system_error(
                    std::make_error_code(std::errc::resource_unavailable_try_again));
            return std::thread(std::move(body));
        });
        c.encrypt ? Encrypt() : Decrypt();
        BackgroundWork::StartWorkersWith({});

        EXPECT_EQ(starts, c.failingStart);  // nothing ran after the failed start
        EXPECT_EQ(Status(), QString::fromUtf8(c.status));
        EXPECT_EQ(FilesBelow(dir.path()), before);
        EXPECT_EQ(ReadAll(Path("plain.bin")), content);
        EXPECT_EQ(ReadAll(Path("c.lx")), containerBefore);
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
    Type(Path("plain.bin"), "pw", "pw");
    desktop.saveAnswers.push_back(Path("done.lx"));
    Encrypt();
    EXPECT_EQ(Status(), QStringLiteral("加密：创建加密文件成功！"));
}

// Files that this process holds open with no name left (an unnamed temporary file, or
// one whose name was removed): a decrypt that ended must hold none.
int OpenNamelessFiles() {
    int count = 0;
    for (const QFileInfo& fd : QDir("/proc/self/fd").entryInfoList(QDir::System | QDir::Files))
        if (fd.symLinkTarget().endsWith(" (deleted)")) ++count;
    return count;
}

QByteArray RandomBytes(qsizetype size, unsigned seed) {
    QByteArray bytes(size, '\0');
    std::mt19937 rng(seed);
    for (char& c : bytes) c = static_cast<char>(rng());
    return bytes;
}

// Stands in for the free space of every file system while it lives.
struct SpaceOverride {
    explicit SpaceOverride(std::function<std::optional<std::uint64_t>(const std::filesystem::path&)> q) {
        OverrideAvailableSpace(std::move(q));
    }
    ~SpaceOverride() { OverrideAvailableSpace({}); }
};

// A container is checked whole before the save dialog: what fails a check, or cannot fit
// where the content must be deciphered, is told without a dialog; and whatever ends the
// command before the file is placed leaves no file, named or unnamed.
TEST_F(FileCommandsTest, DecryptRefusesBeforeTheDialogAndLeavesNothing) {
    const QByteArray content = RandomBytes(5000, 3);
    const auto contentSize = static_cast<std::uint64_t>(content.size());
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::optional<std::uint64_t> room;  // free space of every file system; nullopt: as it is
        bool dialog;                        // whether the save dialog was shown
        const char* status;
    };
    const std::vector<Case> cases = {
        {"wrong password",
         [&] { window->密码编辑框->setText("other"); }, std::nullopt, false, "解密：不正确的密码！"},
        {"not a container", [&] { WriteAll(Path("c.lx"), content); }, std::nullopt, false,
         "解密：指定文件不是加密文件！"},
        {"tampered payload",
         [&] {
             QByteArray bytes = ReadAll(Path("c.lx"));
             bytes[bytes.size() - 100] = static_cast<char>(bytes[bytes.size() - 100] ^ 0x01);
             WriteAll(Path("c.lx"), bytes);
         },
         std::nullopt, false, "解密：文件已经被非法篡改！"},
        {"no room for the content", [] {}, contentSize - 1, false, "解密：磁盘空间不足，无法解密！"},
        {"save dialog cancelled", [&] { desktop.saveAnswers.push_back(std::nullopt); },
         std::nullopt, true, "解密：正在解密，请稍等..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        desktop = FakeDesktop();
        QDir(dir.path()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(dir.path()));
        ASSERT_TRUE(WriteContainerAtLevel(Native(Path("c.lx")), "pw", Buffer(content), kCheapLevel));
        Type(Path("c.lx"), "pw", "");
        c.arrange();
        const QStringList before = FilesBelow(dir.path());
        const int namelessBefore = OpenNamelessFiles();
        std::vector<std::filesystem::path> asked;
        std::optional<SpaceOverride> space;
        if (c.room) space.emplace([&](const std::filesystem::path& folder) {
            asked.push_back(folder);
            return c.room;
        });
        Decrypt();
        space.reset();

        EXPECT_EQ(Status(), QString::fromUtf8(c.status));
        EXPECT_EQ(desktop.saveCalls.size(), c.dialog ? 1u : 0u);
        EXPECT_EQ(FilesBelow(dir.path()), before);
        EXPECT_EQ(QFileInfo::exists(DecryptedDir()), c.dialog);  // where the dialog proposed
        EXPECT_EQ(OpenNamelessFiles(), namelessBefore);
        // The free space asked about is that of the result folder, which holds the content.
        if (c.room) {
            EXPECT_EQ(asked, std::vector{Native(DecryptedDir())});
        }
    }
    // Room for exactly the payload is enough.
    desktop = FakeDesktop();
    desktop.saveAnswers.push_back(InDecryptedDir("out.bin"));
    {
        const SpaceOverride space([&](const std::filesystem::path&) {
            return std::optional<std::uint64_t>(contentSize + kPayloadOverhead);
        });
        Decrypt();
    }
    EXPECT_EQ(Status(), QStringLiteral("解密：创建解密文件成功！"));
    EXPECT_EQ(ReadAll(InDecryptedDir("out.bin")), content);
}

// The restored file is byte for byte the original, also past several of the stream's
// blocks, and the progress runs once from 0 to 100 over the check and the placement,
// whether the file is given its name where it was deciphered or copied to another file
// system (where the free space there is looked at first, and a file in the way is
// replaced whole or kept).
TEST_F(FileCommandsTest, DecryptRestoresEveryByteInOneProgressCount) {
    const QByteArray content = RandomBytes(9 * 1024 * 1024 + 3, 5);
    const QByteArray old = "the file that was there before";
    // A folder on another file system, where the system has one (tmpfs in /dev/shm).
    QTemporaryDir other("/dev/shm/lanxiu-test-XXXXXX");
    struct stat here{}, there{};
    const bool otherFileSystem = other.isValid() &&
                                 ::stat(QFile::encodeName(dir.path()).constData(), &here) == 0 &&
                                 ::stat(QFile::encodeName(other.path()).constData(), &there) == 0 &&
                                 here.st_dev != there.st_dev;
    struct Case {
        const char* name;
        QString target;
        bool targetExists;
        bool roomAtTarget;
        const char* status;
    };
    std::vector<Case> cases = {
        {"named in the result folder", InDecryptedDir("restored.bin"), false, true,
         "解密：创建解密文件成功！"},
        {"named over a file beside the container", Path("old.bin"), true, true,
         "解密：创建解密文件成功！"},
    };
    if (otherFileSystem) {
        cases.push_back({"copied to another file system", other.filePath("new.bin"), false, true,
                         "解密：创建解密文件成功！"});
        cases.push_back({"copied over a file on another file system", other.filePath("old.bin"),
                         true, true, "解密：创建解密文件成功！"});
        cases.push_back({"no room on the other file system", other.filePath("old.bin"), true,
                         false, "解密：磁盘空间不足，无法解密！"});
    }
    ASSERT_TRUE(WriteContainerAtLevel(Native(Path("c.lx")), "pw", Buffer(content), kCheapLevel));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        desktop = FakeDesktop();
        QDir(DecryptedDir()).removeRecursively();
        if (otherFileSystem) {
            QDir(other.path()).removeRecursively();
            ASSERT_TRUE(QDir().mkpath(other.path()));
        }
        QFile::remove(c.target);
        if (c.targetExists) WriteAll(c.target, old);
        Type(Path("c.lx"), "pw", "");
        desktop.saveAnswers.push_back(c.target);
        const int namelessBefore = OpenNamelessFiles();
        std::vector<std::vector<int>> percents;  // at every advance, by run
        BackgroundWork::WatchProgress([&](WorkProgress& progress) {
            percents.emplace_back();
            progress.OnAdvance([&] { percents.back().push_back(progress.Percent()); });
        });
        std::optional<SpaceOverride> space;
        if (!c.roomAtTarget) space.emplace([&](const std::filesystem::path& folder) {
            return folder == Native(other.path()) ? std::optional<std::uint64_t>(1000) : std::nullopt;
        });
        Decrypt();
        space.reset();
        BackgroundWork::WatchProgress({});

        EXPECT_EQ(Status(), QString::fromUtf8(c.status));
        const bool done = c.roomAtTarget;
        EXPECT_EQ(ReadAll(c.target), done ? content : c.targetExists ? old : QByteArray());
        EXPECT_EQ(FilesBelow(DecryptedDir()), QStringList(done && c.target.startsWith(DecryptedDir())
                                                              ? QStringList{"restored.bin"}
                                                              : QStringList{}));
        const bool inOther = otherFileSystem && c.target.startsWith(other.path());
        EXPECT_EQ(FilesBelow(other.path()).size(), inOther && (c.targetExists || done) ? 1 : 0);
        EXPECT_EQ(OpenNamelessFiles(), namelessBefore);
        ASSERT_EQ(percents.size(), 2u);  // the check, then the placement
        ASSERT_FALSE(percents[0].empty());
        std::vector<int> all = percents[0];
        all.insert(all.end(), percents[1].begin(), percents[1].end());
        EXPECT_TRUE(std::is_sorted(all.begin(), all.end()));
        EXPECT_LT(percents[0].back(), 100);  // the placement's share is left
        if (done) {
            EXPECT_EQ(all.back(), 100);
        }
    }
    if (!otherFileSystem) GTEST_SKIP() << "no second file system at /dev/shm: no copy was tried";
}

TEST_F(FileCommandsTest, ProposalTakesTheNameAfterTheLastSeparator) {
    struct Case {
        const char* confirmed;
        const char* proposedName;
    };
    for (const Case& c : {Case{"", ""}, Case{"/home/me/docs/report.doc", "report.doc"},
                          Case{"/home/me/docs/", ""}, Case{"plain.txt", "plain.txt"}}) {
        SCOPED_TRACE(c.confirmed);
        Confirm(QString::fromUtf8(c.confirmed));
        ProposeOutputPath(program, EncryptedFolderPart());
        EXPECT_EQ(window->通用对话框2.fileName(),
                  InEncryptedDir(QString::fromUtf8(c.proposedName)));
        ProposeOutputPath(program, DecryptedFolderPart());
        EXPECT_EQ(window->通用对话框2.fileName(),
                  InDecryptedDir(QString::fromUtf8(c.proposedName)));
    }
    // A path typed by hand is what gets encrypted; the proposal still follows the dialog.
    WriteAll(Path("typed.txt"), "t");
    Confirm("/elsewhere/chosen.txt");
    Type(Path("typed.txt"), "pw", "pw");
    desktop.saveAnswers.push_back(std::nullopt);
    Encrypt();
    EXPECT_EQ(desktop.saveCalls.back().fileName, InEncryptedDir("chosen.txt"));
}

TEST_F(FileCommandsTest, FolderButtonsOpenTheResultFolders) {
    EXPECT_FALSE(QFileInfo::exists(EncryptedDir()));  // nothing made at start-up
    EXPECT_FALSE(QFileInfo::exists(DecryptedDir()));
    QTest::mouseClick(window->已加密文件超级按钮, Qt::LeftButton);
    QTest::mouseClick(window->查看已解密文件超级按钮, Qt::LeftButton);
    ASSERT_EQ(desktop.openedFolders.size(), 2u);
    EXPECT_EQ(desktop.openedFolders[0], EncryptedDir());
    EXPECT_EQ(desktop.openedFolders[1], DecryptedDir());
    EXPECT_TRUE(QFileInfo(EncryptedDir()).isDir());
    EXPECT_TRUE(QFileInfo(DecryptedDir()).isDir());
}

// The "working" text is painted before the long work starts, not only set.
TEST_F(FileCommandsTest, WorkingTextIsPaintedBeforeTheWork) {
    struct PaintRecorder : QObject {
        QStringList painted;
        bool eventFilter(QObject* o, QEvent* e) override {
            if (e->type() == QEvent::Paint) painted << static_cast<QLabel*>(o)->text();
            return false;
        }
    } recorder;
    window->状态栏->installEventFilter(&recorder);
    WriteAll(Path("a.txt"), "abc");
    Type(Path("a.txt"), "pw", "pw");
    desktop.saveAnswers.push_back(Path("a.lx"));
    Encrypt();
    desktop.saveAnswers.push_back(Path("a.out"));
    window->文件名编辑框->setText(Path("a.lx"));
    Decrypt();
    EXPECT_TRUE(recorder.painted.contains(QStringLiteral("加密：正在加密，请稍等...")));
    EXPECT_TRUE(recorder.painted.contains(QStringLiteral("解密：正在解密，请稍等...")));
    EXPECT_EQ(Status(), QStringLiteral("解密：创建解密文件成功！"));
}

}  // namespace
}  // namespace lanxiu
