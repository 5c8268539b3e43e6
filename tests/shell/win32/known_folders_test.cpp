// The per-user base folders of the Windows backend.

#include "shell/win32/known_folders.h"
#include "tests/support/result_matchers.h"

#include <gtest/gtest.h>
#include <string>
#include <windows.h>

namespace shell::win32 {
namespace {

using test_support::IsOk;

// On success the call returns the length without the terminating null, so the path holds exactly
// the variable's characters. An unset variable gives length 0 and so an empty path, which cannot
// equal the absolute folder the test compares it with.
std::filesystem::path environment_folder(const wchar_t* name) {
    wchar_t value[MAX_PATH] = {};
    const DWORD length = ::GetEnvironmentVariableW(name, value, MAX_PATH);
    return std::filesystem::path(std::wstring(value, length));
}

TEST(KnownFolder, RoamingAndLocalApplicationDataOfTheUser) {
    struct Case {
        UserFolder kind;
        const wchar_t* variable;
        const wchar_t* last_two;
    };
    const Case cases[] = {
        {UserFolder::Config, L"APPDATA", L"AppData\\Roaming"},
        {UserFolder::LocalData, L"LOCALAPPDATA", L"AppData\\Local"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(std::filesystem::path(test.variable).string());
        const auto folder = known_folder(test.kind);
        ASSERT_THAT(folder, IsOk());
        EXPECT_TRUE(folder->is_absolute());
        EXPECT_EQ(*folder, environment_folder(test.variable));
        // Joins the last two components again, so a folder ending in AppData\Roaming yields just
        // that. This pins the expected names apart from the environment.
        EXPECT_EQ(folder->parent_path().filename() / folder->filename(),
                  std::filesystem::path(test.last_two));
    }
}

} // namespace
} // namespace shell::win32
