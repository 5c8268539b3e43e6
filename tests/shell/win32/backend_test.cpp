// The Windows backend as the shell drives it: its event loop, its per-user folders, and a window
// whose web view cannot be made (Wine has no web view runtime). The window tests cover the
// window layer itself.

#include "shell/core/platform_backend.h"
#include "shell/win32/known_folders.h"
#include "tests/support/result_matchers.h"

#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <windows.h>

namespace shell {
namespace {

using test_support::ErrorIs;
using test_support::IsOk;

std::function<void()> tick;

void CALLBACK on_tick(HWND /*window*/, UINT /*message*/, UINT_PTR /*timer*/, DWORD /*time*/) {
    if (tick) {
        tick();
    }
}

std::unique_ptr<Backend> open_backend() {
    auto backend = platform_backend_factory()("org.example.backend-test");
    EXPECT_THAT(backend, IsOk());
    return backend ? std::move(*backend) : nullptr;
}

TEST(Win32Backend, RunCallsReadyOnceAndReturnsTheFirstExitCode) {
    const auto backend = open_backend();
    ASSERT_NE(backend, nullptr);
    int ready = 0;
    const int code = backend->run([&] {
        ++ready;
        backend->exit(7);
        backend->exit(9);
    });
    EXPECT_EQ(ready, 1);
    EXPECT_EQ(code, 7);
    // An exit asked for before the loop runs ends it at once, without the ready call, and leaves
    // nothing behind that would end the next loop.
    backend->exit(3);
    EXPECT_EQ(backend->run([&] { ++ready; }), 3);
    EXPECT_EQ(ready, 1);
    tick = [&] { backend->exit(5); };
    const UINT_PTR timer = ::SetTimer(nullptr, 0, 100, &on_tick);
    EXPECT_EQ(backend->run([&] { ++ready; }), 5);
    ::KillTimer(nullptr, timer);
    tick = nullptr;
    EXPECT_EQ(ready, 2);
}

TEST(Win32Backend, UserFoldersAreTheKnownFolders) {
    const auto backend = open_backend();
    ASSERT_NE(backend, nullptr);
    for (const auto kind : {UserFolder::Config, UserFolder::LocalData}) {
        const auto folder = backend->user_folder(kind);
        ASSERT_TRUE(folder);
        EXPECT_EQ(*folder, *win32::known_folder(kind));
    }
}

// A runtime version in the current user's registry for as long as it lives, as an installation
// for this user would leave it.
class RecordedRuntime {
public:
    RecordedRuntime() {
        const std::wstring version = L"120.0.2210.91";
        m_recorded =
            ::RegSetKeyValueW(HKEY_CURRENT_USER, key, L"pv", REG_SZ, version.c_str(),
                              static_cast<DWORD>((version.size() + 1) * sizeof(wchar_t))) ==
            ERROR_SUCCESS;
    }
    RecordedRuntime(const RecordedRuntime&) = delete;
    RecordedRuntime& operator=(const RecordedRuntime&) = delete;
    ~RecordedRuntime() { ::RegDeleteKeyW(HKEY_CURRENT_USER, key); }
    bool recorded() const { return m_recorded; }

private:
    static constexpr const wchar_t* key =
        L"Software\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
    bool m_recorded = false;
};

// With a runtime version recorded the backend goes on to make the web view, which fails under
// Wine (it has no such runtime): the window it made must not stay without a frame, or the user
// could neither move nor close it, and why is said on the standard error stream.
TEST(Win32Backend, AWindowWhoseWebViewCannotBeMadeGetsTheSystemsFrameBackAndSaysWhy) {
    if (::GetEnvironmentVariableW(L"DISPLAY", nullptr, 0) == 0) {
        GTEST_SKIP() << "needs an X display (scripts/with-display.sh)";
    }
    const RecordedRuntime runtime;
    ASSERT_TRUE(runtime.recorded());
    const auto backend = open_backend();
    ASSERT_NE(backend, nullptr);
    ASSERT_TRUE(
        backend->register_asset_scheme("app", [](std::string_view) { return AssetResponse{}; }));
    WindowDescription description;
    description.label = "main";
    description.url = "http://127.0.0.1:9/";
    description.title = "backend test";
    description.decorated = false;
    description.page_bridge_global = "__BRIDGE__";
    std::unique_ptr<WindowBackend> window;
    std::optional<bool> decorated;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Looks at the window every 50 ms until the web view's failure has arrived, within a bound.
    tick = [&] {
        if (window && window->is_decorated() == true) {
            decorated = true;
            backend->exit(0);
        } else if (std::chrono::steady_clock::now() > deadline) {
            decorated = false;
            backend->exit(1);
        }
    };
    ::testing::internal::CaptureStderr();
    const int code = backend->run([&] {
        auto created = backend->create_window(description, {});
        if (!created) {
            ADD_FAILURE() << created.error().message;
            backend->exit(2);
            return;
        }
        window = std::move(*created);
        // The failure may be known at once (it is under Wine) or come later from the runtime.
        EXPECT_TRUE(window->show());
        ::SetTimer(nullptr, 0, 50, &on_tick);
    });
    tick = nullptr;
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 0);
    EXPECT_EQ(decorated, true);
    EXPECT_TRUE(
        said.starts_with("window \"main\": the web view runtime could not start (HRESULT 0x"))
        << said;
    EXPECT_TRUE(said.ends_with("; the window has the system's frame back\n")) << said;
    // A later scheme is refused: the environment exists.
    const auto late =
        backend->register_asset_scheme("late", [](std::string_view) { return AssetResponse{}; });
    ASSERT_FALSE(late);
    EXPECT_THAT(late,
                ErrorIs("the shell's own scheme must be registered before the first web view"));
}

} // namespace
} // namespace shell
