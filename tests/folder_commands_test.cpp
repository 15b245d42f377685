// The folder page through the real window: choosing a folder and its state, locking and
// unlocking real folders in a temporary tree, and every way a rename can fail.
#include "folderlock/folder_commands.h"

#include <gtest/gtest.h>
#ifdef __linux__
#include <sys/mount.h>
#endif

#include <QApplication>
#include <QDir>
#include <QFontMetrics>
#include <QImage>
#include <QKeyEvent>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "fileio/whole_file.h"
#include "folderlock/locked_folders.h"
#include "password/password_store.h"
#include "platform/text.h"
#include "window_fixture.h"

namespace lanxiu {
namespace {

namespace fs = std::filesystem;

const QString kSuffix = QStringLiteral(".{20D04FE0-3AEA-1069-A2D8-08002B30309D}");
const QString kLowerSuffix = QStringLiteral(".{20d04fe0-3aea-1069-a2d8-08002b30309d}");
const QString kPassword = QStringLiteral("岚岫 口令");

const QString kNoFolder = QStringLiteral(" 请先选择文件夹！");
const QString kDrive = QStringLiteral("不能选择驱动器……");
const QString kReadOnly = QStringLiteral(" 文件夹为只读！不能进行操作……");
const QString kUnlockable = QStringLiteral(" 该文件夹可以解密！");
const QString kLockable = QStringLiteral(" 该文件夹可以加密！");
const QString kProgramFolder = QStringLiteral(" 不能加密本程序及其设置所在的文件夹！");
const QString kEnterPassword = QStringLiteral("请输入解密密码");
const QString kUnlockDone = QStringLiteral("程序已完成恢复！\r\n请到文件夹所在目录查看！");
const QString kWrongPassword = QStringLiteral("密码钥匙错误，请重新输入");
const QString kRenameFailed =
    QStringLiteral("操作失败：文件夹正在使用、已存在同名文件夹或没有权限。");

std::string ReadBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Everything under top: each entry's kind, permissions and bytes or link target.
std::map<std::string, std::string> Snapshot(const fs::path& top) {
    std::map<std::string, std::string> entries;
    for (auto it = fs::recursive_directory_iterator(top); it != fs::recursive_directory_iterator();
         ++it) {
        const fs::file_status status = it->symlink_status();
        std::string what = std::to_string(static_cast<int>(status.permissions())) + " ";
        if (fs::is_symlink(status))
            what += "link " + fs::read_symlink(it->path()).string();
        else if (fs::is_directory(status))
            what += "folder";
        else
            what += "file " + ReadBytes(it->path());
        entries[it->path().lexically_relative(top).string()] = what;
    }
    return entries;
}

class FolderCommandsTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        if (HasFatalFailure()) return;
        QTest::mouseClick(window->主选项2, Qt::LeftButton);
        ASSERT_TRUE(window->主选项2窗口->isVisible());
        ASSERT_TRUE(QDir().mkpath(Work()));
        ASSERT_TRUE(StoreProgramPassword(NativePath(dir.path()), EncodeGbk(kPassword)));
    }
    void TearDown() override {
#ifdef __linux__
        for (const fs::path& point : mounts) ::umount2(point.c_str(), MNT_DETACH);
#endif
    }

    // With the system's own separators, as the page shows a path.
    QString Work(const QString& name = {}) const {
        return QDir::toNativeSeparators(dir.path() + "/work" +
                                        (name.isEmpty() ? QString() : "/" + name));
    }
    static fs::path Native(const QString& path) { return NativePath(path); }
    QString Folder(const QString& name) {
        EXPECT_TRUE(QDir().mkpath(Work(name))) << name.toStdString();
        return Work(name);
    }
    // A folder with files, a subfolder, an empty file and symbolic links in it.
    QString FilledFolder(const QString& name) {
        const fs::path top = Native(Folder(name));
        fs::create_directories(top / "子目录/深");
        std::ofstream(top / "a.txt") << "hello";
        std::ofstream(top / "子目录/b.bin", std::ios::binary) << std::string("\0\1\xff\xfe data", 10);
        std::ofstream(top / "empty");
#ifndef _WIN32  // the C++ library makes no symbolic links on Windows
        fs::create_symlink("子目录/b.bin", top / "link");
        fs::create_symlink("/nowhere/at/all", top / "dangling");
#endif
        return Work(name);
    }

    void Choose(const std::optional<QString>& answer) {
        desktop.folderAnswers.push_back(answer);
        QTest::mouseClick(window->选择文件夹, Qt::LeftButton);
    }
    void Lock() { QTest::mouseClick(window->加密文件夹, Qt::LeftButton); }
    void Unlock(const QString& password) {
        window->文件夹密码框->setText(password);
        QTest::mouseClick(window->恢复文件夹, Qt::LeftButton);
    }
    // Types text into an edit box as the keyboard (or an input method) delivers it.
    static void TypeInto(QLineEdit* box, const QString& text) {
        box->setFocus();
        box->selectAll();
        QKeyEvent erase(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
        QApplication::sendEvent(box, &erase);
        QKeyEvent typed(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
        QApplication::sendEvent(box, &typed);
    }

    QString PathBox() const { return window->编辑框1->text(); }
    QString StatusBox() const { return window->编辑框2->text(); }
    QString Prompt() const { return window->状态栏1->text(); }
    bool LockOn() const { return window->加密文件夹->isEnabled(); }
    bool UnlockOn() const { return window->恢复文件夹->isEnabled(); }
    bool PasswordOn() const { return window->文件夹密码框->isEnabled(); }

    // A read-only bind mount of path onto itself, or false where the machine allows none.
    bool MakeReadOnly(const QString& path) {
#ifdef __linux__
        const fs::path point = Native(path);
        if (::mount(point.c_str(), point.c_str(), nullptr, MS_BIND, nullptr) != 0) return false;
        mounts.push_back(point);
        return ::mount(nullptr, point.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY,
                       nullptr) == 0;
#else
        (void)path;
        return false;
#endif
    }

    std::vector<fs::path> mounts;
};

// The state of each kind of path, from a page whose password box is open and whose
// prompt line holds an earlier text, so that "unchanged" shows.
TEST_F(FolderCommandsTest, ChosenPathShowsItsState) {
    const QString earlier = QStringLiteral("（之前的提示）");
    struct Case {
        const char* name;
        std::function<std::optional<QString>()> arrange;  // gives the dialog's answer
        QString status;
        bool lock, unlock, password;
        QString prompt;
    };
    const std::vector<Case> cases = {
        {"cancel after a choice",
         [&] {
             Choose(Folder("photos"));
             return std::nullopt;
         },
         kNoFolder, false, false, true, earlier},
        {"the root", [] { return QStringLiteral("/"); }, kDrive, false, false, true, earlier},
        {"a mount point",
         [&] {
             desktop.fakeFolders.volumeRoots.insert(Native(Folder("usb")));
             return Work("usb");
         },
         kDrive, false, false, true, earlier},
#ifndef _WIN32  // a folder's read-only attribute stops no one on Windows
        {"a read-only folder",
         [&] {
             fs::permissions(Native(Folder("shut")), fs::perms(0555));
             return Work("shut");
         },
         kReadOnly, false, false, true, earlier},
        {"a read-only folder whose name ends in the suffix",
         [&] {
             fs::permissions(Native(Folder("shut" + kSuffix)), fs::perms(0555));
             return Work("shut" + kSuffix);
         },
         kReadOnly, false, false, true, earlier},
#endif
        {"a plain file",
         [&] {
             std::ofstream(Native(Work("notes.txt"))) << "x";
             return Work("notes.txt");
         },
         kReadOnly, false, false, true, earlier},
        {"a plain file named like a locked folder",
         [&] {
             std::ofstream(Native(Work("notes" + kSuffix))) << "x";
             return Work("notes" + kSuffix);
         },
         kReadOnly, false, false, true, earlier},
#ifndef _WIN32
        {"a symbolic link to a folder",
         [&] {
             fs::create_directory_symlink(Native(Folder("real")), Native(Work("alias")));
             return Work("alias");
         },
         kReadOnly, false, false, true, earlier},
#endif
        {"a missing path", [&] { return Work("gone"); }, kReadOnly, false, false, true, earlier},
        {"a locked folder", [&] { return Folder("photos" + kSuffix); }, kUnlockable, false, true,
         true, kEnterPassword},
        {"a locked folder with a trailing separator",
         [&] { return Folder("trail" + kSuffix) + "/"; }, kUnlockable, false, true, true,
         kEnterPassword},
        {"a locked folder reached through doubled separators and dot parts",
         [&] {
             Folder("dots" + kSuffix);
             return Work("") + "//./sub/../dots" + kSuffix;
         },
         kUnlockable, false, true, true, kEnterPassword},
        {"a lower-case identifier", [&] { return Folder("lower" + kLowerSuffix); }, kLockable,
         true, false, false, earlier},
        {"a lockable folder", [&] { return Folder("photos"); }, kLockable, true, false, false,
         earlier},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<QString> answer = c.arrange();
        window->文件夹密码框->setEnabled(true);
        window->状态栏1->setText(earlier);
        Choose(answer);
        EXPECT_EQ(PathBox(), answer.value_or(QString()));
        EXPECT_EQ(StatusBox(), c.status);
        EXPECT_EQ(LockOn(), c.lock);
        EXPECT_EQ(UnlockOn(), c.unlock);
        EXPECT_EQ(PasswordOn(), c.password);
        EXPECT_EQ(Prompt(), c.prompt);
    }
    EXPECT_EQ(desktop.folderCalls.at(0).title, QStringLiteral("文件夹浏览"));
    EXPECT_TRUE(desktop.fakeFolders.renames.empty());
}

TEST_F(FolderCommandsTest, PasswordBoxFollowsTheStatusTextTypedByHand) {
    EXPECT_FALSE(PasswordOn());  // the start text is none of the two
    TypeInto(window->编辑框2, QStringLiteral("该文件夹可以解密！"));  // no leading blank
    EXPECT_FALSE(PasswordOn());
    EXPECT_EQ(Prompt(), QStringLiteral("状态栏"));
    TypeInto(window->编辑框2, kUnlockable);
    EXPECT_TRUE(PasswordOn());
    EXPECT_EQ(Prompt(), kEnterPassword);
    TypeInto(window->编辑框2, kLockable);
    EXPECT_FALSE(PasswordOn());
    EXPECT_EQ(Prompt(), kEnterPassword);
    EXPECT_FALSE(LockOn());  // typing judges nothing
    EXPECT_FALSE(UnlockOn());
}

TEST_F(FolderCommandsTest, LockThenUnlockGivesTheSameFolderBack) {
    const QString names[] = {
        QStringLiteral("photos"),
        QStringLiteral("我的 相册"),
        QStringLiteral(" 资料 2024 备份 "),
        QString(72, QChar(0x6863)),  // 216 bytes: the longest name that still gets the suffix
        "lower" + kLowerSuffix,      // counts as lockable, and keeps its identifier
    };
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        const QString folder = FilledFolder(name);
        const auto before = Snapshot(Native(folder));
        desktop.openedFolders.clear();

        Choose(folder);
        ASSERT_TRUE(LockOn());
        Lock();
        const QString locked = folder + kSuffix;
        EXPECT_FALSE(fs::exists(Native(folder)));
        EXPECT_EQ(Snapshot(Native(locked)), before);
        EXPECT_EQ(PathBox(), locked);
        EXPECT_EQ(ReadLockedFolders(Native(dir.path())), QStringList{locked});
        EXPECT_EQ(StatusBox(), kUnlockable);
        EXPECT_FALSE(LockOn());
        EXPECT_TRUE(UnlockOn());
        EXPECT_TRUE(PasswordOn());
        EXPECT_EQ(Prompt(), kEnterPassword);  // the lock message gave way at once

        Unlock(kPassword);
        EXPECT_FALSE(fs::exists(Native(locked)));
        EXPECT_EQ(Snapshot(Native(folder)), before);
        EXPECT_EQ(PathBox(), folder);
        EXPECT_TRUE(ReadLockedFolders(Native(dir.path())).isEmpty());
        EXPECT_EQ(StatusBox(), kLockable);
        EXPECT_TRUE(LockOn());
        EXPECT_FALSE(UnlockOn());
        EXPECT_FALSE(PasswordOn());
        EXPECT_TRUE(window->文件夹密码框->text().isEmpty());  // no password left behind
        EXPECT_EQ(Prompt(), kUnlockDone);

        // Each rename showed the parent, with its separator, as the one argument.
        const QString work = Work() + QDir::separator();
        EXPECT_EQ(desktop.openedFolders, (std::vector<QString>{work, work}));
    }
    EXPECT_TRUE(desktop.startedProcesses.empty());  // no command line was run
}

// The list of locked folders is the text that the Windows uninstaller and Notepad read:
// UTF-16LE with its byte-order mark, a path and CRLF a line. A list that cannot be
// written takes nothing from the lock.
TEST_F(FolderCommandsTest, TheLockedFoldersAreListedForTheUninstaller) {
    const QString first = FilledFolder(QStringLiteral("相册"));
    const QString second = FilledFolder(QStringLiteral("notes"));
    for (const QString& folder : {first, second}) {
        Choose(folder);
        Lock();
        ASSERT_TRUE(fs::exists(Native(folder + kSuffix)));
    }
    QFile list(dir.path() + "/" + kLockedFoldersFileName);
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    const QString expected = first + kSuffix + "\r\n" + second + kSuffix + "\r\n";
    QByteArray wanted("\xff\xfe");
    wanted += QByteArray(reinterpret_cast<const char*>(expected.utf16()), expected.size() * 2);
    EXPECT_EQ(list.readAll(), wanted);
    list.close();

    Choose(first + kSuffix);
    Unlock(kPassword);
    EXPECT_EQ(ReadLockedFolders(Native(dir.path())), QStringList{second + kSuffix});

    // A folder where the list goes: the lock happens and is told as always.
    ASSERT_TRUE(QFile::remove(list.fileName()));
    ASSERT_TRUE(QDir().mkpath(list.fileName()));
    Choose(first);
    Lock();
    EXPECT_TRUE(fs::exists(Native(first + kSuffix)));
    EXPECT_EQ(StatusBox(), kUnlockable);
}

TEST_F(FolderCommandsTest, WrongPasswordChangesNothingAndOpensNoBrowser) {
    const QString locked = FilledFolder("photos" + kSuffix);
    const auto before = Snapshot(Native(Work()));
    Choose(locked);
    const QString wrong[] = {QString(), QStringLiteral("岚岫 口令 "), QStringLiteral("错误")};
    for (const QString& password : wrong) {
        SCOPED_TRACE(password.toStdString());
        Unlock(password);
        EXPECT_EQ(Prompt(), kWrongPassword);
        EXPECT_EQ(PathBox(), locked);
        EXPECT_EQ(StatusBox(), kUnlockable);
        EXPECT_TRUE(UnlockOn());
        EXPECT_EQ(window->文件夹密码框->text(), password);
    }
    EXPECT_EQ(Snapshot(Native(Work())), before);
    EXPECT_TRUE(desktop.fakeFolders.renames.empty());
    EXPECT_TRUE(desktop.openedFolders.empty());
    EXPECT_TRUE(desktop.startedProcesses.empty());
}

// A rename that does not happen keeps the old path, says so, shows the old path's state
// and opens no browser; nothing on disk changes.
TEST_F(FolderCommandsTest, FailedRenameLosesNothingAndSaysSo) {
    struct Case {
        const char* name;
        std::function<QString()> arrange;  // gives the folder to choose
        bool lock;                         // else unlock
        QString status;                    // the old path's state afterwards
        bool renameAsked;
        QString movedTo = {};  // where another program put the folder meanwhile
    };
    const std::vector<Case> cases = {
        {"locked name taken by an empty folder",
         [&] {
             Folder("a/photos" + kSuffix);
             return FilledFolder("a/photos");
         },
         true, kLockable, true},
        {"locked name taken by a file",
         [&] {
             const QString folder = FilledFolder("b/photos");
             std::ofstream(Native(folder + kSuffix)) << "someone's file";
             return folder;
         },
         true, kLockable, true},
#ifndef _WIN32  // Windows counts a name's 255 in UTF-16 units, not in bytes
        {"name of 217 bytes, too long with the suffix",
         [&] { return FilledFolder("c/x" + QString(72, QChar(0x6863))); }, true, kLockable,
         false},
#endif
        {"former name taken by a folder",
         [&] {
             Folder("d/photos");
             return FilledFolder("d/photos" + kSuffix);
         },
         false, kUnlockable, true},
        {"folder moved away by another program after the check",
         [&] {
             const QString folder = FilledFolder("e/photos");
             desktop.fakeFolders.beforeRename = [this, folder] {
                 fs::rename(Native(folder), Native(Work("e/elsewhere")));
             };
             return folder;
         },
         true, kReadOnly, true, QStringLiteral("e/elsewhere")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = c.arrange();
        desktop.fakeFolders.renames.clear();
        Choose(folder);
        const auto before = Snapshot(Native(Work()));
        const auto contents = Snapshot(Native(folder));
        if (c.lock) {
            ASSERT_TRUE(LockOn());
            Lock();
        } else {
            ASSERT_TRUE(UnlockOn());
            Unlock(kPassword);
            EXPECT_EQ(window->文件夹密码框->text(), kPassword);
        }
        EXPECT_EQ(desktop.fakeFolders.renames.size(), c.renameAsked ? 1u : 0u);
        EXPECT_EQ(Prompt(), kRenameFailed);
        EXPECT_EQ(PathBox(), folder);
        EXPECT_EQ(StatusBox(), c.status);
        if (c.movedTo.isEmpty()) {
            EXPECT_EQ(Snapshot(Native(Work())), before);
        } else {
            EXPECT_EQ(Snapshot(Native(Work(c.movedTo))), contents);
        }
    }
    EXPECT_TRUE(desktop.openedFolders.empty());
    EXPECT_TRUE(desktop.startedProcesses.empty());
}

TEST_F(FolderCommandsTest, LockOnAFileSystemMadeReadOnlyAfterTheCheckFails) {
    const QString folder = FilledFolder("mount/photos");
    Choose(folder);
    ASSERT_TRUE(LockOn());
    const auto before = Snapshot(Native(Work()));
    bool mounted = false;
    desktop.fakeFolders.beforeRename = [&] { mounted = MakeReadOnly(Work("mount")); };
    Lock();
    if (!mounted) GTEST_SKIP() << "cannot make a read-only bind mount here";
    EXPECT_EQ(Prompt(), kRenameFailed);
    EXPECT_EQ(PathBox(), folder);
    EXPECT_EQ(StatusBox(), kReadOnly);  // the check run again sees the read-only mount
    EXPECT_FALSE(LockOn());
    EXPECT_EQ(Snapshot(Native(Work())), before);
    EXPECT_TRUE(desktop.openedFolders.empty());
}

// The commands judge the path box as it is when pressed, cleaned, and act only on the
// state that enables them.
TEST_F(FolderCommandsTest, PathBoxEditedSinceTheCheckIsJudgedAfresh) {
    const QString photos = Folder("photos");
    const QString locked = Folder("old" + kSuffix);
    Choose(photos);
    ASSERT_TRUE(LockOn());

    TypeInto(window->编辑框1, locked);  // a locked folder in a box that enabled locking
    Lock();
    EXPECT_TRUE(desktop.fakeFolders.renames.empty());
    EXPECT_EQ(StatusBox(), kUnlockable);
    EXPECT_TRUE(UnlockOn());
    EXPECT_TRUE(fs::exists(Native(locked)));

    TypeInto(window->编辑框1, Work("gone" + kSuffix));  // gone since, while unlocking is on
    Unlock(kPassword);
    EXPECT_TRUE(desktop.fakeFolders.renames.empty());
    EXPECT_EQ(StatusBox(), kReadOnly);
    EXPECT_FALSE(UnlockOn());
    EXPECT_EQ(Prompt(), kEnterPassword);
    EXPECT_TRUE(desktop.openedFolders.empty());

    Choose(photos);
    TypeInto(window->编辑框1, Work() + "//./photos/");  // typed: judged and locked as photos
    Lock();
    EXPECT_TRUE(fs::is_directory(Native(photos + kSuffix)));
    EXPECT_EQ(PathBox(), photos + kSuffix);
    EXPECT_EQ(StatusBox(), kUnlockable);
}

// Locking the folder that holds the settings file would make the file seem missing: the
// program's folders and every folder above them are refused, however the path is spelt.
TEST_F(FolderCommandsTest, TheProgramsOwnFoldersCannotBeLocked) {
    program.programDirectory = Folder("app/bin");
    program.settingsDirectory = Folder("conf");
    program.resultDirectory = Work("docs/岚岫加密");  // its result folders do not exist yet
    Folder("docs/other");
    const QString other = Folder("other");
    const QString refused[] = {Work("app"), Work("app/bin"), Work("app/bin/") + "/",
                               Work("conf"), Work("docs"), Work("./docs/other/.."), Work()};
    for (const QString& path : refused) {
        SCOPED_TRACE(path.toStdString());
        Choose(other);
        ASSERT_TRUE(LockOn());
        Choose(path);
        EXPECT_EQ(StatusBox(), kProgramFolder);
        EXPECT_FALSE(LockOn());
        EXPECT_FALSE(UnlockOn());

        // Typed into the box after a folder that could be locked: the command judges
        // afresh and renames nothing.
        Choose(other);
        TypeInto(window->编辑框1, path);
        Lock();
        EXPECT_EQ(StatusBox(), kProgramFolder);
        EXPECT_FALSE(LockOn());
        EXPECT_FALSE(UnlockOn());
    }
    Choose(Work("docs/other"));  // beside the result folders, not above them
    EXPECT_EQ(StatusBox(), kLockable);
    EXPECT_TRUE(desktop.fakeFolders.renames.empty());
    EXPECT_TRUE(desktop.openedFolders.empty());
}

// A relative path would be taken from whatever folder the program was started in.
TEST_F(FolderCommandsTest, ARelativePathIsNoFolder) {
    const QString here = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(Work()));
    const QString relsub = Folder("relsub");
    Folder("relsub" + kSuffix);
    for (const QString& typed : {QStringLiteral("relsub"), QStringLiteral("./relsub"),
                                 QStringLiteral("relsub") + kSuffix}) {
        SCOPED_TRACE(typed.toStdString());
        Choose(relsub);
        ASSERT_TRUE(LockOn());
        TypeInto(window->编辑框1, typed);
        Lock();
        EXPECT_EQ(StatusBox(), kReadOnly);
        EXPECT_FALSE(LockOn());
        EXPECT_FALSE(UnlockOn());
        Choose(typed);
        EXPECT_EQ(StatusBox(), kReadOnly);
    }
    QDir::setCurrent(here);
    EXPECT_TRUE(desktop.fakeFolders.renames.empty());
    EXPECT_TRUE(fs::is_directory(Native(relsub)));
}

// A settings file that the program has seen, then gone or damaged, opens nothing: not
// with the empty password, not with the one it held.
TEST_F(FolderCommandsTest, ASettingsFileLostAfterStartOpensNothing) {
    program.settingsFileSeen = true;
    const QString locked = Folder("photos" + kSuffix);
    const fs::path settings = Native(dir.filePath("vorna.DAT"));
    const std::string good = ReadBytes(settings);
    const std::vector<std::pair<const char*, std::function<void()>>> damages = {
        {"removed", [&] { fs::remove(settings); }},
        {"emptied", [&] { std::ofstream(settings, std::ios::trunc); }},
#ifndef _WIN32
        {"a dangling link", [&] {
             fs::remove(settings);
             fs::create_symlink(Native(Work("gone")), settings);
         }},
#endif
    };
    for (const auto& [name, damage] : damages) {
        SCOPED_TRACE(name);
        damage();
        Choose(locked);
        for (const QString& password : {QString(), kPassword}) {
            Unlock(password);
            EXPECT_EQ(Prompt(), kWrongPassword);
            EXPECT_EQ(PathBox(), locked);
        }
        fs::remove(settings);
        std::ofstream(settings, std::ios::binary) << good;
    }
    EXPECT_TRUE(desktop.fakeFolders.renames.empty());
    Unlock(kPassword);  // the file back: the password works again
    EXPECT_EQ(PathBox(), Work("photos"));
}

TEST_F(FolderCommandsTest, NameWithTheSuffixTwiceLosesOnlyTheLast) {
    const QString twice = FilledFolder("photos" + kSuffix + kSuffix);
    const auto before = Snapshot(Native(twice));
    Choose(twice);
    Unlock(kPassword);
    const QString once = Work("photos" + kSuffix);
    EXPECT_EQ(Snapshot(Native(once)), before);
    EXPECT_EQ(PathBox(), once);
    EXPECT_EQ(StatusBox(), kUnlockable);  // still locked
    EXPECT_TRUE(UnlockOn());
    EXPECT_TRUE(PasswordOn());
    EXPECT_EQ(window->文件夹密码框->text(), kPassword);  // an open box keeps it
    EXPECT_EQ(desktop.openedFolders, std::vector<QString>{Work() + QDir::separator()});
}

TEST_F(FolderCommandsTest, ControlsWithinTheGroupBoxAreaAreDrawnAboveIt) {
    QWidget* page = window->主选项2窗口;
    const QObjectList& stacking = page->children();  // bottom first
    const qsizetype group = stacking.indexOf(window->分组框1);
    for (QWidget* control :
         page->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (control != window->分组框1 &&
            control->geometry().intersects(window->分组框1->geometry())) {
            EXPECT_GT(stacking.indexOf(control), group) << control->objectName().toStdString();
        }
    }

    const QImage shot = page->grab().toImage();
    const int borderRow = window->分组框1->y();
    const QColor border = shot.pixelColor(500, borderRow);  // beyond the warning's right edge
    ASSERT_NE(border, QColor(Qt::white)) << "the group box draws no border to test against";
    for (int x = 60; x < 360; x += 20)
        EXPECT_EQ(shot.pixelColor(x, borderRow), QColor(Qt::white)) << "x " << x;
}

#ifdef Q_OS_LINUX
TEST_F(FolderCommandsTest, NoteTellsLinuxUsersThatTheFolderStaysVisible) {
    const QString note = window->标签5->text();
    EXPECT_TRUE(note.endsWith(
        QStringLiteral("\r\n    注意：在 Linux 上，加密只是给文件夹改名，文件管理器仍能打开它，内容并未隐藏。")));
    // Still within the label at the program's font: nothing is cut off.
    const QRect needed = QFontMetrics(DefaultGuiFont())
                             .boundingRect(QRect(0, 0, window->标签5->width(), 1000),
                                           Qt::TextWordWrap, note);
    EXPECT_LE(needed.height(), window->标签5->height());
}
#endif

}  // namespace
}  // namespace lanxiu
