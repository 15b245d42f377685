// Where the program writes: beside the program when its folder can be written, in the
// user's own places when it cannot (an installed program), with the settings file seeded
// from the installed copy; and the program run from a read-only folder.
#include "app/writable_places.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/mount.h>
#include <unistd.h>
#endif

#include <QDir>
#include <QFile>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <functional>

#include "filecrypt/file_commands.h"
#include "fileio/whole_file.h"
#include "password/password_store.h"
#include "platform/text.h"
#include "ui/password_windows.h"
#include "ui/result_folders.h"
#include "window_fixture.h"

namespace lanxiu {
namespace {

// The settings file of a new installation: section 密码, key 状态, the initial password.
QByteArray InstalledSettings() {
    return "[\xC3\xDC\xC2\xEB]\r\n\xD7\xB4\xCC\xAC=" +
           QByteArray::fromStdString(InitialPassword()) + "\r\n";
}

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteAll(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

QStringList Entries(const QString& directory) {
    return QDir(directory).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

// A folder that this process cannot write into: an ordinary user is stopped by its
// permissions; root, whom permissions do not stop, by a read-only bind mount of it.
class ReadOnlyFolder {
public:
    // Empty with a reason in why() when this machine cannot make one.
    explicit ReadOnlyFolder(const QString& path) : path_(path) {
        QDir().mkpath(path);
#ifdef _WIN32
        // A folder's read-only attribute stops no one from creating files in it, and
        // access lists need a real Windows to act.
        why_ = "Windows has no read-only folder that a test can make";
        return;
#else
        if (::geteuid() != 0) {
            made_ = QFile::setPermissions(path, QFile::ReadOwner | QFile::ExeOwner);
            if (!made_) why_ = "cannot take the write permission away";
            return;
        }
        const QByteArray native = QFile::encodeName(path);
        if (::mount(native.constData(), native.constData(), nullptr, MS_BIND, nullptr) != 0) {
            why_ = std::strerror(errno);
            return;
        }
        mounted_ = true;
        made_ = ::mount(nullptr, native.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY,
                        nullptr) == 0;
        if (!made_) why_ = std::strerror(errno);
#endif
    }
    ~ReadOnlyFolder() {
#ifndef _WIN32
        if (mounted_) ::umount(QFile::encodeName(path_).constData());
#endif
        QFile::setPermissions(path_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // Puts a file into the folder, as an installer would have before it became read-only.
    static void Install(const QString& path, const QByteArray& bytes) { WriteAll(path, bytes); }
    bool made() const { return made_; }
    const std::string& why() const { return why_; }

private:
    QString path_;
    bool mounted_ = false;
    bool made_ = false;
    std::string why_;
};

TEST(WritablePlaces, BesideTheProgramOnlyWhenItsFolderCanBeWritten) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString writable = root.filePath("portable");
    QDir().mkpath(writable);
    // Installed, but writable for this user (root, say): still the system's.
    const QString marked = root.filePath("marked");
    QDir().mkpath(marked);
    WriteAll(marked + "/installed", "installed\n");
    const QString shut = root.filePath("installed");
    ReadOnlyFolder readOnly(shut);
    if (!readOnly.made()) GTEST_SKIP() << "cannot make a read-only folder here: " << readOnly.why();
    const QString data = root.filePath("home/.local/share/lanxiu");
    const QString documents = root.filePath("home/文档");
    const QString inDocuments = documents + QStringLiteral("/岚岫加密");

    const struct {
        const char* name;
        QString programDirectory;
        WritablePlaces expected;
    } cases[] = {
        {"a folder of the user's", writable, {writable, writable}},
        {"an installed folder that this user can write", marked, {data, inDocuments}},
        {"a read-only folder", shut, {data, inDocuments}},
        {"a folder that is gone", root.filePath("gone"), {data, inDocuments}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const WritablePlaces places = ChooseWritablePlaces(c.programDirectory, data, documents);
        EXPECT_EQ(places.settingsDirectory, c.expected.settingsDirectory);
        EXPECT_EQ(places.resultDirectory, c.expected.resultDirectory);
    }
    // The probe leaves nothing behind, and choosing creates no folder.
    EXPECT_TRUE(Entries(writable).isEmpty()) << Entries(writable).join(' ').toStdString();
    EXPECT_FALSE(QFileInfo::exists(root.filePath("home")));
}

TEST(WritablePlaces, SeedingCopiesTheInstalledSettingsFileOnlyWhereNoneIsThere) {
    const QByteArray installed = InstalledSettings();
    const QByteArray users = "[\xC3\xDC\xC2\xEB]\r\n\xD7\xB4\xCC\xAC=$scrypt$mine\r\n";
    const struct {
        const char* name;
        std::function<void(const QString& program, const QString& settings)> prepare;
        const char* installedName;  // the settings file beside the program, "" for none
        SeedOutcome outcome;
        QByteArray after;  // the user's settings file afterwards, null for none
    } cases[] = {
        {"a first start", {}, "vorna.DAT", SeedOutcome::Seeded, installed},
        {"another letter case", {}, "vorna.dat", SeedOutcome::Seeded, installed},
        {"the user's own file is kept",
         [&](const QString&, const QString& s) { WriteAll(s + "/vorna.DAT", users); }, "vorna.DAT",
         SeedOutcome::AlreadyThere, users},
        {"nothing installed", {}, "", SeedOutcome::NothingInstalled, QByteArray()},
#ifndef _WIN32
        // The user's file on a volume that is not mounted: the link is the user's file,
        // and nothing is written through it.
        {"a link that leads nowhere is the user's",
         [](const QString&, const QString& s) {
             QDir().mkpath(s);
             QDir().mkpath(QFileInfo(s).path() + "/volume");
             QFile::link(QFileInfo(s).path() + "/volume/vorna.DAT", s + "/vorna.DAT");
         },
         "vorna.DAT", SeedOutcome::AlreadyThere, QByteArray()},
#endif
        {"the installed file is a folder",
         [](const QString& p, const QString&) { QDir().mkpath(p + "/vorna.DAT"); }, "",
         SeedOutcome::Failed, QByteArray()},
        {"the settings folder cannot be made",
         [](const QString&, const QString& s) { WriteAll(QFileInfo(s).path(), "a plain file"); },
         "vorna.DAT", SeedOutcome::Failed, QByteArray()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir root;
        ASSERT_TRUE(root.isValid());
        const QString program = root.filePath("program");
        const QString settings = root.filePath("data/lanxiu");
        QDir().mkpath(program);
        if (*c.installedName) WriteAll(program + "/" + c.installedName, installed);
        if (c.prepare) c.prepare(program, settings);
        EXPECT_EQ(SeedSettingsFile(program, settings), c.outcome);
        const QString seeded = settings + "/vorna.DAT";
        EXPECT_EQ(QFileInfo(seeded).isFile(), !c.after.isNull());
        if (!c.after.isNull()) {
            EXPECT_EQ(ReadAll(seeded), c.after);
        }
        if (*c.installedName) {
            EXPECT_EQ(ReadAll(program + "/" + c.installedName), installed);
        }
        EXPECT_FALSE(QFileInfo::exists(root.filePath("data/volume/vorna.DAT")));
#ifndef _WIN32
        // It may come to hold a password: the owner's alone.
        if (c.outcome == SeedOutcome::Seeded) {
            EXPECT_EQ(std::filesystem::status(NativePath(seeded)).permissions(),
                      std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        }
        // A link that leads nowhere opens nothing, the initial password least of all.
        if (QFileInfo(seeded).isSymLink()) {
            EXPECT_FALSE(VerifyProgramPassword(NativePath(settings), InitialPassword(),
                                               AbsentSettings::EmptyPassword));
            EXPECT_FALSE(VerifyProgramPassword(NativePath(settings), Text(),
                                               AbsentSettings::EmptyPassword));
        }
#endif
    }
}

// The program as installed: its folder holds the settings file and the home page and
// cannot be written. Start-up moves what it writes to the user's places.
class ReadOnlyProgramFolderTest : public MainWindowTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        installedDir = dir.filePath("usr/lib/lanxiu");
        ReadOnlyFolder::Install(installedDir + "/vorna.DAT", InstalledSettings());
        readOnly = std::make_unique<ReadOnlyFolder>(installedDir);
        if (!readOnly->made())
            GTEST_SKIP() << "cannot make a read-only folder here: " << readOnly->why();
        program.programDirectory = installedDir;
        PlaceWritableFiles(program, dir.filePath("home/.local/share/lanxiu"),
                           dir.filePath("home/Documents"));
        MainWindowTest::SetUp();
    }
    void TearDown() override {
        window.reset();
        readOnly.reset();
    }
    bool UserVerifies(const QString& password) {
        return VerifyProgramPassword(NativePath(program.settingsDirectory), EncodeGbk(password),
                                     AbsentSettings::NoPassword);
    }

    QString installedDir;
    std::unique_ptr<ReadOnlyFolder> readOnly;
};

TEST_F(ReadOnlyProgramFolderTest, TheInitialPasswordOpensTheSettingsAndTheNewOneIsTheUsers) {
    EXPECT_EQ(program.settingsDirectory, dir.filePath("home/.local/share/lanxiu"));
    EXPECT_EQ(ReadAll(program.settingsDirectory + "/vorna.DAT"), InstalledSettings());
    EXPECT_TRUE(program.settingsFileSeen);  // from now on its loss is damage

    // 设置密码 with the initial password that the hint names, then a new password.
    QTimer::singleShot(0, [&] {
        auto* login = static_cast<LoginWindow*>(program.loginWindow);
        if (login == nullptr) {
            ADD_FAILURE() << "设置密码 opened no window";
            return;
        }
        login->编辑框1->setText(QString::fromStdString(InitialPassword()));
        QTimer::singleShot(0, [&] {
            auto* set = static_cast<SetPasswordWindow*>(program.setPasswordWindow);
            if (set == nullptr) {
                ADD_FAILURE() << "the initial password was refused";
                login->close();
                return;
            }
            set->编辑框1->setText(QStringLiteral("新的密码"));
            set->编辑框2->setText(QStringLiteral("新的密码"));
            QTest::mouseClick(set->超级按钮2, Qt::LeftButton);
        });
        QTest::mouseClick(login->超级按钮2, Qt::LeftButton);
    });
    QTest::mouseClick(window->选择文件夹1, Qt::LeftButton);

    EXPECT_TRUE(UserVerifies(QStringLiteral("新的密码")));
    EXPECT_EQ(ReadAll(installedDir + "/vorna.DAT"), InstalledSettings());
    EXPECT_EQ(Entries(installedDir), QStringList{"vorna.DAT"});
}

TEST_F(ReadOnlyProgramFolderTest, ResultFoldersAreInTheUsersDocuments) {
    const QString results = dir.filePath("home/Documents/岚岫加密");
    EXPECT_EQ(program.resultDirectory, results);
    window->通用对话框1.setFileName(dir.filePath("report.doc"));
    ProposeOutputPath(program, EncryptedFolderPart());
    EXPECT_EQ(window->通用对话框2.fileName(), results + "/已加密文件/report.doc");
    ProposeOutputPath(program, DecryptedFolderPart());
    EXPECT_EQ(window->通用对话框2.fileName(), results + "/已解密文件/report.doc");

    QTest::mouseClick(window->已加密文件超级按钮, Qt::LeftButton);
    QTest::mouseClick(window->查看已解密文件超级按钮, Qt::LeftButton);
    EXPECT_EQ(desktop.openedFolders,
              (std::vector<QString>{results + "/已加密文件", results + "/已解密文件"}));
    EXPECT_TRUE(QFileInfo(results + "/已加密文件").isDir());
    EXPECT_TRUE(QFileInfo(results + "/已解密文件").isDir());
    EXPECT_EQ(Entries(installedDir), QStringList{"vorna.DAT"});
}

}  // namespace
}  // namespace lanxiu
