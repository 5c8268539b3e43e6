// The web view runtime check of the Windows backend against the registry of the Wine prefix,
// which has no runtime until the test writes the value the runtime's installer writes.

#include "shell/win32/runtime_check.h"

#include <gtest/gtest.h>
#include <string>
#include <windows.h>

namespace shell::win32 {
namespace {

constexpr const wchar_t* client = L"Microsoft\\EdgeUpdate\\Clients\\"
                                  L"{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";

struct Place {
    HKEY root;
    std::wstring key;
    const char* name;
};

// Removes the runtime's keys this test wrote, whatever happens in the test.
class RuntimeKeys : public ::testing::Test {
protected:
    void SetUp() override {
        if (installed_webview_runtime_version()) {
            GTEST_SKIP() << "a web view runtime is installed on this system";
        }
    }
    void TearDown() override {
        for (const auto& place : places) {
            ::RegDeleteKeyW(place.root, place.key.c_str());
        }
    }
    static void set_version(const Place& place, const std::wstring& version) {
        const auto size = static_cast<DWORD>((version.size() + 1) * sizeof(wchar_t));
        ASSERT_EQ(
            ::RegSetKeyValueW(place.root, place.key.c_str(), L"pv", REG_SZ, version.c_str(), size),
            ERROR_SUCCESS);
    }

    const Place places[3] = {
        {HKEY_LOCAL_MACHINE, std::wstring(L"SOFTWARE\\WOW6432Node\\") + client, "32-bit machine"},
        {HKEY_LOCAL_MACHINE, std::wstring(L"SOFTWARE\\") + client, "machine"},
        {HKEY_CURRENT_USER, std::wstring(L"Software\\") + client, "user"},
    };
};

TEST_F(RuntimeKeys, EachDocumentedKeyNamesTheRuntimeAndZeroVersionsCountAsNone) {
    for (const auto& place : places) {
        SCOPED_TRACE(place.name);
        set_version(place, L"0.0.0.0");
        EXPECT_EQ(installed_webview_runtime_version(), std::nullopt);
        set_version(place, L"");
        EXPECT_EQ(installed_webview_runtime_version(), std::nullopt);
        set_version(place, L"120.0.2210.91");
        EXPECT_EQ(installed_webview_runtime_version(), L"120.0.2210.91");
        ::RegDeleteKeyW(place.root, place.key.c_str());
        EXPECT_EQ(installed_webview_runtime_version(), std::nullopt);
    }
}

TEST_F(RuntimeKeys, AZeroVersionInOnePlaceDoesNotHideARealOneInAnother) {
    set_version(places[0], L"0.0.0.0");
    set_version(places[2], L"121.0.1.2");
    EXPECT_EQ(installed_webview_runtime_version(), L"121.0.1.2");
}

} // namespace
} // namespace shell::win32
