// The folder lock on Windows: its path rules for Windows paths, and the system's folders
// through GetFileAttributesW and MoveFileExW on real folders with Chinese and long names.
#define NOMINMAX
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "folderlock/folder_lock.h"
#include "folderlock/folder_state.h"
#include "platform/system_folder_system.h"
#include "platform/win32/long_path.h"

namespace lanxiu {
namespace {

namespace fs = std::filesystem;

// Paths from UTF-8 literals: a narrow path on Windows would be read in the ANSI code page.
fs::path P(std::string_view utf8) {
    return fs::path(std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

const std::string kSuffix(kLockSuffix);

TEST(WindowsFolderRules, CleanFolderPathTakesBothSeparatorsAndKeepsDriveRoots) {
    const struct {
        const char* typed;
        const char* cleaned;
        bool driveRoot;
    } cases[] = {
        {"D:\\photos\\", "D:\\photos", false},
        {"D:/photos/", "D:\\photos", false},
        {"D:\\a\\..\\photos\\.\\", "D:\\photos", false},
        {"D:\\\\a\\\\photos", "D:\\a\\photos", false},
        {"D:\\", "D:\\", true},
        {"d:/", "d:\\", true},
        {"D:", "D:", true},
        {"\\\\server\\share\\photos\\", "\\\\server\\share\\photos", false},
        {"//server/share/a/../photos/", "\\\\server\\share\\photos", false},
        {"C:\\用户\\我的 相册\\", "C:\\用户\\我的 相册", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const fs::path cleaned = CleanFolderPath(P(c.typed));
        EXPECT_EQ(cleaned.native(), P(c.cleaned).native());
        EXPECT_EQ(IsDriveRoot(cleaned), c.driveRoot);
    }
}

TEST(WindowsFolderRules, JudgeFolderOnWindowsPaths) {
    const PathFacts writable{false, false, 255};
    const PathFacts volume{true, false, 255};
    const struct {
        std::string path;
        PathFacts facts;
        FolderState state;
    } cases[] = {
        {"D:\\", writable, FolderState::Drive},
        {"D:", writable, FolderState::Drive},
        {"\\\\server\\share", volume, FolderState::Drive},
        {"D:\\相册" + kSuffix, writable, FolderState::Locked},
        {"D:\\相册", writable, FolderState::Lockable},
        {"\\\\server\\share\\相册", writable, FolderState::Lockable},
        // Relative to the current folder, drive or both: no folder of its own.
        {"相册", writable, FolderState::ReadOnly},
        {"D:相册", writable, FolderState::ReadOnly},
        {"\\相册" + kSuffix, writable, FolderState::ReadOnly},
    };
    for (const auto& c : cases) EXPECT_EQ(JudgeFolder(P(c.path), c.facts), c.state) << c.path;
}

// The long form names what the plain path names, as the system reads it.
TEST(WindowsFolderRules, TheLongFormIsTheSystemsFullPath) {
    wchar_t working[MAX_PATH];
    ASSERT_GT(::GetCurrentDirectoryW(MAX_PATH, working), 0u);
    std::wstring here = working;
    if (here.back() != L'\\') here += L'\\';
    const struct {
        const wchar_t* path;
        std::wstring longForm;
    } cases[] = {
        {L"C:\\相册\\内容.txt", L"\\\\?\\C:\\相册\\内容.txt"},
        {L"C:/相册/./旧/../内容.txt", L"\\\\?\\C:\\相册\\内容.txt"},
        {L"C:\\相册\\名字. .", L"\\\\?\\C:\\相册\\名字"},
        {L"C:\\", L"\\\\?\\C:\\"},
        {L"\\\\server\\share\\相册", L"\\\\?\\UNC\\server\\share\\相册"},
        {L"\\\\?\\C:\\相册\\名字.", L"\\\\?\\C:\\相册\\名字."},
        {L"\\\\.\\COM1", L"\\\\.\\COM1"},
        {L"相册\\内容.txt", L"\\\\?\\" + here + L"相册\\内容.txt"},
        {L"", L""},
    };
    for (const auto& c : cases) EXPECT_EQ(LongPathForm(fs::path(c.path)), c.longForm);
}

// A fresh folder under the temporary folder, removed afterwards.
class WindowsFolders : public ::testing::Test {
protected:
    void SetUp() override {
        // Unique per run: Wine hands out the same process ids again and again.
        root = fs::temp_directory_path() /
               ("lanxiu-folders-" + std::to_string(::GetCurrentProcessId()) + "-" +
                std::to_string(::GetTickCount64()));
        ASSERT_TRUE(fs::create_directories(root));
    }
    void TearDown() override {
        for (const fs::path& p : madeReadOnly)
            ::SetFileAttributesW(p.c_str(), FILE_ATTRIBUTE_NORMAL);
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    fs::path Folder(const fs::path& name) {
        const fs::path p = root / name;
        fs::create_directories(p);
        return p;
    }
    static void WriteFile(const fs::path& p, std::string_view content) {
        std::ofstream(p, std::ios::binary) << content;
    }
    static std::string ReadFile(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    fs::path root;
    std::vector<fs::path> madeReadOnly;
    SystemFolderSystem folders;
};

TEST_F(WindowsFolders, InspectTellsFoldersFromFilesMissingPathsAndVolumeRoots) {
    const fs::path album = Folder(P("相册"));
    const PathFacts facts = folders.Inspect(album);
    EXPECT_FALSE(facts.readOnly);
    EXPECT_FALSE(facts.volumeRoot);
    EXPECT_EQ(facts.maxNameLength, 255u);
    EXPECT_EQ(JudgeFolder(CleanFolderPath(album), facts), FolderState::Lockable);

    WriteFile(root / "note.txt", "x");
    EXPECT_TRUE(folders.Inspect(root / "note.txt").readOnly);
    EXPECT_TRUE(folders.Inspect(root / P("不存在")).readOnly);

    const fs::path drive = root.root_path();  // "C:\"
    const PathFacts driveFacts = folders.Inspect(drive);
    EXPECT_TRUE(driveFacts.volumeRoot);
    EXPECT_EQ(JudgeFolder(CleanFolderPath(drive), driveFacts), FolderState::Drive);
}

// A folder with the read-only attribute is not locked. Wine keeps the attribute out of
// folders that SetFileAttributesW marks, but reports it for a folder without write
// permission: the CTest run prepares one and names it in LANXIU_READONLY_FOLDER.
TEST_F(WindowsFolders, TheReadOnlyAttributeMakesAFolderReadOnly) {
    fs::path folder;
    if (const wchar_t* prepared = ::_wgetenv(L"LANXIU_READONLY_FOLDER")) {
        folder = CleanFolderPath(fs::path(prepared));
    } else {
        folder = Folder("marked");
        ASSERT_TRUE(::SetFileAttributesW(folder.c_str(), FILE_ATTRIBUTE_READONLY));
        madeReadOnly.push_back(folder);
    }
    const DWORD attributes = ::GetFileAttributesW(folder.c_str());
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES) << folder;
    ASSERT_NE(attributes & FILE_ATTRIBUTE_DIRECTORY, 0u) << folder;
    ASSERT_NE(attributes & FILE_ATTRIBUTE_READONLY, 0u) << folder << " lacks the attribute";
    const PathFacts facts = folders.Inspect(folder);
    EXPECT_TRUE(facts.readOnly);
    EXPECT_EQ(JudgeFolder(folder, facts), FolderState::ReadOnly);
}

TEST_F(WindowsFolders, LockAndUnlockRenameWithMoveFileExW) {
    const struct {
        const char* name;
        fs::path folder;
    } cases[] = {
        {"Chinese", P("相册")},
        {"blanks, ampersand, brackets", P("我的 文件夹 & (1)")},
        {"outside the BMP", P("😀照片")},
        // Long names whose paths stay within the 260 characters that Windows allows a
        // path without the \\?\ prefix.
        {"long ASCII name", fs::path(std::string(140, 'a'))},
        // Past those 260 characters: folders within folders, reached in the long form.
        {"350-character path",
         [] {
             fs::path deep;
             for (char part = 'a'; part < 'h'; ++part) deep /= std::string(48, part);
             return deep;
         }()},
        // 72 Chinese characters: the locked name fills the 255 bytes that Linux, under
        // Wine, allows a UTF-8 name.
        {"long Chinese name",
         [] {
             std::string name;
             for (int i = 0; i < 72; ++i) name += "岚";
             return P(name);
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = Folder(c.folder);
        WriteFile(folder / P("内容.txt"), "mine");
        const PathFacts facts = folders.Inspect(folder);
        ASSERT_EQ(JudgeFolder(folder, facts), FolderState::Lockable);

        const Renamed locked = LockFolderAt(folders, folder, facts.maxNameLength);
        ASSERT_EQ(locked.outcome, RenameOutcome::Done);
        EXPECT_FALSE(fs::exists(folder));
        EXPECT_EQ(ReadFile(locked.newPath / P("内容.txt")), "mine");
        EXPECT_EQ(JudgeFolder(locked.newPath, folders.Inspect(locked.newPath)),
                  FolderState::Locked);

        const Renamed unlocked = UnlockFolderAt(folders, locked.newPath);
        ASSERT_EQ(unlocked.outcome, RenameOutcome::Done);
        EXPECT_EQ(unlocked.newPath, folder);
        EXPECT_EQ(ReadFile(folder / P("内容.txt")), "mine");
        EXPECT_FALSE(fs::exists(locked.newPath));
    }
}

TEST_F(WindowsFolders, TakenNamesAreNeverReplaced) {
    const fs::path album = Folder(P("相册"));
    WriteFile(album / "a.txt", "mine");
    const fs::path lockedName = LockedName(album);

    fs::create_directory(lockedName);  // an empty folder holds the name
    EXPECT_EQ(LockFolderAt(folders, album, 255).outcome, RenameOutcome::RenameFailed);
    EXPECT_EQ(ReadFile(album / "a.txt"), "mine");
    EXPECT_TRUE(fs::is_empty(lockedName));
    fs::remove(lockedName);

    WriteFile(lockedName, "a file");  // a file holds the name
    EXPECT_EQ(LockFolderAt(folders, album, 255).outcome, RenameOutcome::RenameFailed);
    EXPECT_EQ(ReadFile(lockedName), "a file");
    fs::remove(lockedName);

    // Unlocking into a name that has come back in the meantime.
    ASSERT_EQ(LockFolderAt(folders, album, 255).outcome, RenameOutcome::Done);
    fs::create_directory(album);
    EXPECT_EQ(UnlockFolderAt(folders, lockedName).outcome, RenameOutcome::RenameFailed);
    EXPECT_EQ(ReadFile(lockedName / "a.txt"), "mine");
    EXPECT_TRUE(fs::is_empty(album));

    EXPECT_FALSE(folders.Rename(root / P("不存在"), root / "x"));
}

}  // namespace
}  // namespace lanxiu
