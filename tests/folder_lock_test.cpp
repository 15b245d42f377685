// The folder lock's rules on plain paths, and the system's folders on a real temporary
// tree: what Inspect says, and renames that never replace.
#include "folderlock/folder_lock.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <grp.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "folderlock/folder_state.h"
#include "platform/system_folder_system.h"
#ifndef _WIN32
#include "platform/linux/rename_if_name_free.h"
#endif

namespace lanxiu {
namespace {

namespace fs = std::filesystem;

// A std::string made from the constant, so that the tables below can join it with + and cut it
// with substr.
const std::string kSuffix(kLockSuffix);
// The same identifier in small letters. The match is case-sensitive, so a name with this ending
// counts as not locked and keeps the ending through a lock and an unlock.
const std::string kLowerSuffix = ".{20d04fe0-3aea-1069-a2d8-08002b30309d}";

// None of these paths has to exist: dot parts and doubled or trailing separators go by the text
// alone. Empty input stays empty, and ".." above the root stays at the root. Text that is no path
// at all, such as a hint left in the box, comes back as it was.
TEST(CleanFolderPath, GivesTheFolderThatATypedPathNames) {
    const struct {
        const char* typed;
        const char* cleaned;
    } cases[] = {
        {"", ""},
        {"photos/", "photos"},
        {"/home/u/photos/", "/home/u/photos"},
        {"/home//u/./photos//", "/home/u/photos"},
        {"/home/u/x/../photos", "/home/u/photos"},
        {"./photos/.", "photos"},
        {"/", "/"},
        {"//", "/"},
        {"/..", "/"},
        {"/home/u/photos.{20D04FE0-3AEA-1069-A2D8-08002B30309D}/",
         "/home/u/photos.{20D04FE0-3AEA-1069-A2D8-08002B30309D}"},
        {"/home/u/我的 相册 /", "/home/u/我的 相册 "},  // blanks belong to the name
        {" 请先选择文件夹……", " 请先选择文件夹……"},
    };
    // Compared as fs::path, element by element. A trailing slash left on "photos/" would add an
    // empty last element and fail here.
    for (const auto& c : cases)
        EXPECT_EQ(CleanFolderPath(c.typed), fs::path(c.cleaned)) << '"' << c.typed << '"';
}

// The order tested is empty path, volume root, read-only or not a proper absolute folder path,
// suffix, and last lockable. Several rows meet two conditions at once to pin that order: a mount
// point whose name ends in the suffix is a Drive, not Locked, and a read-only folder with the
// suffix is ReadOnly, not Locked.
TEST(JudgeFolder, FirstConditionThatHoldsDecides) {
    // The facts are, in order, volumeRoot, readOnly and maxNameLength. They are made up here, so
    // the rules are tested without touching the disk.
    const PathFacts writable{false, false, 255};
    const PathFacts readOnly{false, true, 255};
    const PathFacts mountPoint{true, false, 255};
    // An absolute path: on Windows one that names its drive.
#ifdef _WIN32
    const std::string kDrive = "C:";
#else
    // Empty here, because a path that begins with a slash is already absolute.
    const std::string kDrive;
#endif
    const struct {
        std::string path;
        PathFacts facts;
        FolderState state;
    } cases[] = {
        {"", writable, FolderState::NoFolder},
        {kDrive + "/", readOnly, FolderState::Drive},
        {kDrive + "/mnt/usb", mountPoint, FolderState::Drive},
        {kDrive + "/mnt/usb" + kSuffix, mountPoint, FolderState::Drive},
        {kDrive + "/a/photos", readOnly, FolderState::ReadOnly},
        {kDrive + "/a/photos" + kSuffix, readOnly, FolderState::ReadOnly},
        {"..", writable, FolderState::ReadOnly},
        {kDrive + "/a/.", writable, FolderState::ReadOnly},
        // Relative: it would name a folder of whatever folder the program started in.
        {"photos", writable, FolderState::ReadOnly},
        {"a/photos" + kSuffix, writable, FolderState::ReadOnly},
        {kDrive + "/a/photos" + kSuffix, writable, FolderState::Locked},
        {kDrive + "/a/photos" + kSuffix + kSuffix, writable, FolderState::Locked},
        {kDrive + "/a/照片" + kSuffix, writable, FolderState::Locked},
        {kDrive + "/a/photos", writable, FolderState::Lockable},
        {kDrive + "/a/photos" + kLowerSuffix, writable, FolderState::Lockable},
        {kDrive + "/a/photos" + kSuffix + "x", writable, FolderState::Lockable},
        {kDrive + "/a/photos" + kSuffix.substr(1), writable, FolderState::Lockable},  // no dot
    };
    for (const auto& c : cases)
        EXPECT_EQ(JudgeFolder(c.path, c.facts), c.state) << '"' << c.path << '"';
}

// The suffix comes off once and only from the end, so a doubly locked name stays locked after one
// unlock. There is no result when what remains could not serve as a folder name: "/a/." plus the
// suffix would leave "/a/.", which is /a itself.
TEST(UnlockedName, RemovesOnlyTheSuffixAtTheVeryEnd) {
    const struct {
        std::string locked;
        std::optional<std::string> unlocked;
    } cases[] = {
        {"/a/photos" + kSuffix, "/a/photos"},
        {"/a/photos" + kSuffix + kSuffix, "/a/photos" + kSuffix},
        {"/a/照 片" + kSuffix, "/a/照 片"},
        {"photos" + kSuffix, "photos"},
        {"/a/photos" + kSuffix + "x", std::nullopt},
        {"/a/photos" + kLowerSuffix, std::nullopt},
        {"/a/" + kSuffix, std::nullopt},   // no name would remain
        {kSuffix, std::nullopt},
        {"/a/." + kSuffix, std::nullopt},  // would aim at /a itself
    };
    // Presence is compared first and the values only when both exist, so a wrong nullopt fails the
    // test instead of dereferencing an empty optional.
    for (const auto& c : cases) {
        const std::optional<fs::path> got = UnlockedName(c.locked);
        EXPECT_EQ(got.has_value(), c.unlocked.has_value()) << c.locked;
        if (got && c.unlocked) {
            EXPECT_EQ(*got, fs::path(*c.unlocked)) << c.locked;
        }
    }
    // Locking appends the suffix even after a lower-case one. Unlocking then removes just the
    // added part and gives the former name back.
    EXPECT_EQ(LockedName("/a/photos" + kLowerSuffix), fs::path("/a/photos" + kLowerSuffix + kSuffix));
}

// --- the system's folders -------------------------------------------------------------
// Mounts, permissions and renameat2: Linux's backend. The Win32 backend has tests of its
// own (tests/windows).
#ifndef _WIN32

class SystemFoldersTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        root = fs::path(tmp.path().toStdString());
        // Other users must reach the tree for the cases that drop root.
        fs::permissions(root, fs::perms(0755));
    }
    // Runs before tmp is destroyed and deletes the tree; a mount still attached then would let the
    // deletion reach into it. Mounts go in reverse order, the newest first. A bind mount that was
    // remounted is listed twice, and the second unmount merely fails, which is ignored.
    void TearDown() override {
            for (auto it = mounts.rbegin(); it != mounts.rend(); ++it)
            ::umount2(it->c_str(), MNT_DETACH);
    }

    // The mode is set in a separate step because creation is subject to the umask. It applies to
    // the last folder only: parents made on the way keep the default mode, so a test that needs
    // another mode on a parent sets it afterwards.
    fs::path Folder(const std::string& name, fs::perms mode = fs::perms(0755)) {
        const fs::path p = root / name;
        fs::create_directories(p);
        fs::permissions(p, mode);
        return p;
    }
    // The temporary stream is closed at the end of the statement, so the content is written before
    // the next step looks at it.
    void File(const fs::path& p, const std::string& content) { std::ofstream(p) << content; }
    static std::string Read(const fs::path& p) {
        std::ifstream in(p);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Records the target only on success, so TearDown leaves failed mounts alone. After a failure
    // errno still holds the reason, which the callers put into their skip message.
    bool Mount(const char* source, const fs::path& target, const char* type,
               unsigned long flags) {
        if (::mount(source, target.c_str(), type, flags, nullptr) != 0) return false;
        mounts.push_back(target);
        return true;
    }

    QTemporaryDir tmp;
    fs::path root;
    std::vector<fs::path> mounts;
    SystemFolderSystem folders;
};

TEST_F(SystemFoldersTest, InspectTellsWhatCanBeRenamed) {
    Folder("work/photos");
    Folder("work/readonly", fs::perms(0555));
    Folder("locked-in/photos");
    // Closed only after the child exists, since an ordinary user could not create anything in a
    // folder without write permission.
    fs::permissions(root / "locked-in", fs::perms(0555));
    File(root / "work/notes.txt", "x");
    fs::create_directory_symlink(root / "work/photos", root / "work/link");
    const struct {
        const char* name;
        fs::path path;
        bool readOnly;
    } cases[] = {
        {"a writable folder", root / "work/photos", false},
        {"a missing path", root / "work/gone", true},
        {"a plain file", root / "work/notes.txt", true},
        {"a symbolic link to a folder", root / "work/link", true},
        // Root passes every permission check; the lack of any write bit still counts,
        // as the read-only attribute does on Windows.
        {"no write bit on the folder", root / "work/readonly", true},
        {"no write bit on its parent", root / "locked-in/photos", true},
    };
    for (const auto& c : cases) {
        const PathFacts facts = folders.Inspect(c.path);
        EXPECT_EQ(facts.readOnly, c.readOnly) << c.name;
        EXPECT_FALSE(facts.volumeRoot) << c.name;
    }
    // The limit decides whether the suffix still fits: it takes 39 bytes, so with 255 a name of up
    // to 216 bytes can be locked.
    EXPECT_EQ(folders.Inspect(root / "work/photos").maxNameLength, 255u);
    EXPECT_TRUE(folders.Inspect("/").volumeRoot);
}

TEST_F(SystemFoldersTest, TheRootOfAMountedFileSystemIsAVolumeRoot) {
    const fs::path point = Folder("usb");
    // An ordinary folder whose name begins like the mount point's, to show that a shared beginning
    // does not make a volume root.
    Folder("usb-twin");
    if (!Mount("lanxiu-test", point, "tmpfs", 0))
        GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    fs::create_directory(point / "inside");
    EXPECT_TRUE(folders.Inspect(point).volumeRoot);
    EXPECT_TRUE(folders.Inspect(root / "usb/.." / "usb").volumeRoot);
    EXPECT_FALSE(folders.Inspect(point / "inside").volumeRoot);
    EXPECT_FALSE(folders.Inspect(root / "usb-twin").volumeRoot);
}

TEST_F(SystemFoldersTest, ReadOnlyBindMountIsReadOnlyAndItsFoldersStayPut) {
    const fs::path source = Folder("rw/photos");
    File(source / "a.txt", "kept");
    const fs::path view = Folder("ro");
    // Two calls are needed, because Linux ignores MS_RDONLY while making a bind mount and applies
    // it on the remount. Only the view becomes read-only; the source stays writable.
    if (!Mount((root / "rw").c_str(), view, nullptr, MS_BIND) ||
        !Mount(nullptr, view, nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY))
        GTEST_SKIP() << "cannot make a read-only bind mount here: " << std::strerror(errno);
    EXPECT_TRUE(folders.Inspect(view / "photos").readOnly);
    EXPECT_FALSE(folders.Inspect(source).readOnly);
    EXPECT_FALSE(folders.Rename(view / "photos", view / ("photos" + kSuffix)));
    EXPECT_EQ(Read(view / "photos/a.txt"), "kept");
    // Both paths show the same folders, so a rename that got through the view would appear here.
    EXPECT_FALSE(fs::exists(source.string() + kSuffix));
}

// As an ordinary user the kernel decides, and Inspect must agree with it: a folder that
// it calls renamable renames, and one that it calls read-only does not.
TEST_F(SystemFoldersTest, AsAnOrdinaryUserInspectAgreesWithTheRename) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to set up another user's folders";
    constexpr uid_t kNobody = 65534;
    const fs::path shut = Folder("shut/photos", fs::perms(0777));  // parent 0755, root's
    const fs::path sticky = Folder("sticky/photos", fs::perms(0777));
    // The sticky bit lets only the owner of an entry, the owner of the parent or root rename it,
    // although everyone may write to the parent.
    fs::permissions(root / "sticky", fs::perms(01777));  // like /tmp; the folder is root's
    const fs::path own = Folder("open/photos");
    fs::permissions(root / "open", fs::perms(0777));
    ASSERT_EQ(::chown(own.c_str(), kNobody, kNobody), 0);

    const struct {
        const char* name;
        fs::path folder;
        bool renames;
    } cases[] = {
        {"parent not writable by the user", shut, false},
        {"someone else's folder in a sticky parent", sticky, false},
        {"the user's own folder in a writable parent", own, true},
    };
    for (const auto& c : cases) {
        // The privileges are dropped for good, so this happens in a child; the parent stays root
        // for the remaining cases and the cleanup.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Groups go first and the user last: once the user is no longer root, the process may
            // not change its groups.
            if (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
                ::setresuid(kNobody, kNobody, kNobody) != 0)
                ::_exit(100);
            // Inspect comes first, as a successful rename takes the path away. The exit code
            // carries both answers, 1 for read-only and 2 for renamed, so "shut" should give 1 and
            // "own" 2. Leaving by _exit keeps the child from running the fixture's cleanup on the
            // shared tree.
            const bool readOnly = folders.Inspect(c.folder).readOnly;
            const bool renamed = folders.Rename(c.folder, c.folder.string() + kSuffix);
            ::_exit((readOnly ? 1 : 0) | (renamed ? 2 : 0));
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        // Ruled out before the bits are read: 100 has bits 1 and 2 clear and would pass for
        // "writable, not renamed".
        ASSERT_NE(WEXITSTATUS(status), 100) << "could not drop to an ordinary user";
        EXPECT_EQ((WEXITSTATUS(status) & 1) != 0, !c.renames) << c.name << ": Inspect";
        EXPECT_EQ((WEXITSTATUS(status) & 2) != 0, c.renames) << c.name << ": rename";
        EXPECT_EQ(fs::exists(c.folder), !c.renames) << c.name;
    }
}

// A plain rename puts a folder in the place of an empty one; neither the rename nor its
// fallback for file systems without RENAME_NOREPLACE may do that.
TEST_F(SystemFoldersTest, RenameNeverReplacesWhatIsThere) {
    using Rename = std::function<bool(const fs::path&, const fs::path&)>;
    const struct {
        const char* name;
        Rename rename;
    } ways[] = {
        {"renameat2", [&](const fs::path& a, const fs::path& b) { return folders.Rename(a, b); }},
        {"fallback", [](const fs::path& a, const fs::path& b) { return RenameIfNameFree(a, b); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        // Each way gets its own folder, since the last rename leaves a locked folder behind.
        const fs::path base = Folder(way.name);
        const fs::path photos = Folder(std::string(way.name) + "/photos");
        File(photos / "a.txt", "mine");
        const fs::path locked = photos.string() + kSuffix;

        fs::create_directory(locked);  // an empty folder holds the name
        EXPECT_FALSE(way.rename(photos, locked));
        EXPECT_EQ(Read(photos / "a.txt"), "mine");
        EXPECT_TRUE(fs::is_empty(locked));
        fs::remove(locked);

        File(locked, "a file");  // a file holds the name
        EXPECT_FALSE(way.rename(photos, locked));
        EXPECT_EQ(Read(locked), "a file");
        fs::remove(locked);

        // The target name is free by now, so only the missing source can make this fail.
        EXPECT_FALSE(way.rename(base / "gone", locked));
        EXPECT_TRUE(way.rename(photos, locked));
        EXPECT_EQ(Read(locked / "a.txt"), "mine");
        EXPECT_FALSE(fs::exists(photos));
    }
}

#endif  // _WIN32

}  // namespace
}  // namespace lanxiu
