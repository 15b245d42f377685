// The file browser's call: what the shell is asked for, seen through a recorder in
// ShellExecuteW's place, and the real ShellExecuteW asked for a folder that is not there,
// which it refuses without starting anything.
#define NOMINMAX
#include "platform/win32/explore_folder.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>

namespace lanxiu {
namespace {

namespace fs = std::filesystem;

struct ShellCall {
    HWND owner;
    std::optional<std::wstring> verb, file, parameters, directory;
    INT show;
};
std::optional<ShellCall> recorded;
INT_PTR answer = 42;

std::optional<std::wstring> Copy(LPCWSTR text) {
    if (text == nullptr) return std::nullopt;
    return std::wstring(text);
}

HINSTANCE WINAPI RecordShellCall(HWND owner, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters,
                                 LPCWSTR directory, INT show) {
    recorded = ShellCall{owner, Copy(verb), Copy(file), Copy(parameters), Copy(directory), show};
    return reinterpret_cast<HINSTANCE>(answer);
}

TEST(ExploreFolder, AsksTheShellToExploreThePathAsItsOneParameter) {
    const fs::path folder(L"C:/Users/\u7528\u6237/\u6211\u7684 \u6587\u4EF6\u5939 & (1) \"%1\"");
    recorded.reset();
    answer = 42;
    EXPECT_TRUE(ExploreFolder(folder, RecordShellCall));
    ASSERT_TRUE(recorded.has_value());
    EXPECT_EQ(recorded->owner, nullptr);
    EXPECT_EQ(recorded->verb, L"explore");
    // Backslashes only; every other character exactly as given, quotes and all.
    EXPECT_EQ(recorded->file,
              L"C:\\Users\\\u7528\u6237\\\u6211\u7684 \u6587\u4EF6\u5939 & (1) \"%1\"");
    EXPECT_EQ(recorded->parameters, std::nullopt);
    EXPECT_EQ(recorded->directory, std::nullopt);
    EXPECT_EQ(recorded->show, SW_SHOWNORMAL);
}

TEST(ExploreFolder, OnlyAnAnswerAbove32IsSuccess) {
    const struct {
        INT_PTR answer;
        bool success;
    } cases[] = {
        {33, true}, {32, false}, {SE_ERR_FNF, false}, {0, false}, {SE_ERR_ACCESSDENIED, false}};
    for (const auto& c : cases) {
        answer = c.answer;
        EXPECT_EQ(ExploreFolder(L"C:\\x", RecordShellCall), c.success) << c.answer;
    }
}

TEST(ExploreFolder, TheRealShellRefusesAFolderThatIsNotThere) {
    const fs::path missing =
        fs::temp_directory_path() / L"lanxiu-\u4E0D\u5B58\u5728-7f3a" / L"\u76F8\u518C";
    ASSERT_FALSE(fs::exists(missing));
    EXPECT_FALSE(ExploreFolder(missing));
}

}  // namespace
}  // namespace lanxiu
