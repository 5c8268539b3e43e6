// The window-state plugin with real Win32 windows (under Wine: X windows managed by the display's
// window manager): the shell built on a backend whose windows are the Win32 window layer without
// a web view, and a real state file in a temporary configuration folder.

#include "shell/win32/dpi.h"
#include "shell/win32/window.h"
#include "src/window_state/state_file.h"
#include "src/window_state/window_state.h"
#include "tests/shell/win32/message_pump.h"
#include "tests/support/result_matchers.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <optional>
#include <string>

namespace tarnwick {
namespace {

using test_support::IsOk;

using namespace std::chrono_literals;
using shell::PhysicalPosition;
using shell::PhysicalSize;

constexpr auto patience = 10s;
constexpr const char* identifier = "org.example.windows";

// The shell's backend with bare Win32 windows: the window layer as the program uses it, without
// the web view that Wine cannot run.
class BareWindowBackend final : public shell::Backend {
public:
    explicit BareWindowBackend(std::filesystem::path config_base)
        : m_config_base(std::move(config_base)) {}

    shell::Result<std::unique_ptr<shell::WindowBackend>>
    create_window(const shell::WindowDescription& description,
                  shell::WindowCallbacks callbacks) override {
        auto created = shell::win32::Window::create(description, std::move(callbacks));
        if (!created) {
            return std::unexpected(created.error());
        }
        return std::unique_ptr<shell::WindowBackend>(std::move(*created));
    }

    int run(std::function<void()> on_ready) override {
        on_ready();
        while (!m_exit_code) {
            shell::win32::testing::pump_messages_until([&] { return m_exit_code.has_value(); }, 1s);
        }
        return *m_exit_code;
    }

    void exit(int code) override {
        if (!m_exit_code) {
            m_exit_code = code;
        }
    }

    shell::Result<std::filesystem::path> user_folder(shell::UserFolder) override {
        return m_config_base;
    }

    shell::Result<void> register_asset_scheme(const std::string&,
                                              shell::AssetRequestHandler) override {
        return shell::fail("bare windows have no web view");
    }

private:
    std::filesystem::path m_config_base;
    std::optional<int> m_exit_code;
};

class WindowStateUnderWineTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { shell::win32::use_per_monitor_dpi_awareness(); }

    void SetUp() override {
        if (::GetEnvironmentVariableW(L"DISPLAY", nullptr, 0) == 0) {
            GTEST_SKIP() << "needs an X display (scripts/with-display.sh)";
        }
        m_folder = std::filesystem::temp_directory_path() /
                   ("window-state-test-" + std::to_string(::GetCurrentProcessId()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(m_folder);
        std::filesystem::create_directories(m_folder / identifier);
    }

    void TearDown() override {
        m_app.reset();
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

    std::filesystem::path state_file() const {
        return m_folder / identifier / ".window-state.json";
    }

    void write_state_file(const WindowStateMap& records) const {
        std::ofstream(state_file(), std::ios::binary) << serialise_window_states(records);
    }

    WindowStateMap read_state_file() const {
        std::ifstream in(state_file(), std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(in), {}};
        auto records = parse_window_state_file(text);
        EXPECT_TRUE(records.has_value()) << records.error().message;
        return records.value_or(WindowStateMap{});
    }

    // Builds the shell with the plugin, which reads the file, and opens the frameless window,
    // which the plugin restores while it is created, before the shell shows it.
    void start_and_open() {
        shell::AppBuilder builder([this](const std::string&) {
            return shell::Result<std::unique_ptr<shell::Backend>>(
                std::make_unique<BareWindowBackend>(m_folder));
        });
        builder.plugin(std::make_unique<WindowStatePlugin>());
        shell::AppConfig config;
        config.settings.identifier = identifier;
        auto built = std::move(builder).build(std::move(config));
        ASSERT_THAT(built, IsOk());
        m_app = std::move(*built);
        shell::WindowBuilder window(*m_app, "main", "http://127.0.0.1:7777/");
        window.inner_size(640, 400).min_inner_size(320, 200).decorations(false);
        const auto opened = std::move(window).build();
        ASSERT_THAT(opened, IsOk());
        m_window = *opened;
    }

    // Runs the loop until it is ready and ends it: the exit saves every record.
    void exit() {
        const auto result =
            m_app->run_until_exit([](shell::App& app, const shell::RunEvent& event) {
                if (std::holds_alternative<shell::run_event::Ready>(event)) {
                    app.exit(0);
                }
            });
        ASSERT_THAT(result, IsOk());
        m_app.reset();
    }

    bool pump_until(const std::function<bool()>& condition) {
        return shell::win32::testing::pump_messages_until(condition, patience);
    }

    std::string where() const {
        const auto position = m_window->outer_position();
        const auto size = m_window->inner_size();
        if (!position || !size) {
            return "(the window is gone)";
        }
        return std::to_string(position->x) + ", " + std::to_string(position->y) + ", " +
               std::to_string(size->width) + " × " + std::to_string(size->height);
    }

    std::filesystem::path m_folder;
    std::unique_ptr<shell::App> m_app;
    std::optional<shell::Window> m_window;
};

TEST_F(WindowStateUnderWineTest, ASavedPlaceAndSizeAreWhereTheWindowAppears) {
    write_state_file({{"main", SavedWindowState{.width = 700,
                                                .height = 500,
                                                .x = 220,
                                                .y = 140,
                                                .prev_x = 220,
                                                .prev_y = 140,
                                                .decorated = false}}});
    ASSERT_NO_FATAL_FAILURE(start_and_open());
    EXPECT_TRUE(pump_until([&] {
        return m_window->is_visible() == true &&
               m_window->outer_position() == PhysicalPosition{220, 140} &&
               m_window->inner_size() == PhysicalSize{700, 500};
    })) << where();
    EXPECT_EQ(m_window->is_maximized(), false);
    EXPECT_EQ(m_window->is_decorated(), false);
}

TEST_F(WindowStateUnderWineTest,
       ASavedMaximisedWindowAppearsMaximisedAndRestoresToItsEarlierPlace) {
    // Maximised at the screen's corner; before that it was at 150, 120 with this size.
    write_state_file({{"main", SavedWindowState{.width = 800,
                                                .height = 560,
                                                .x = 0,
                                                .y = 0,
                                                .prev_x = 150,
                                                .prev_y = 120,
                                                .maximized = true,
                                                .decorated = false}}});
    ASSERT_NO_FATAL_FAILURE(start_and_open());
    const auto monitors = m_window->available_monitors();
    ASSERT_TRUE(monitors.has_value() && !monitors->empty());
    EXPECT_TRUE(pump_until([&] {
        return m_window->is_visible() == true && m_window->is_maximized() == true &&
               m_window->outer_position() == monitors->front().position &&
               m_window->inner_size() == monitors->front().size;
    })) << where();

    ASSERT_TRUE(m_window->unmaximize());
    EXPECT_TRUE(pump_until([&] {
        return m_window->is_maximized() == false &&
               m_window->outer_position() == PhysicalPosition{150, 120} &&
               m_window->inner_size() == PhysicalSize{800, 560};
    })) << where();
}

TEST_F(WindowStateUnderWineTest, WhereTheUserLeftTheWindowIsSavedAtExit) {
    // A first run: no file. The window is moved and sized as the user would.
    ASSERT_NO_FATAL_FAILURE(start_and_open());
    ASSERT_TRUE(pump_until([&] { return m_window->is_visible() == true; }));
    ASSERT_TRUE(m_window->set_outer_position({260, 150}));
    ASSERT_TRUE(m_window->set_inner_size({720, 520}));
    ASSERT_TRUE(pump_until([&] {
        return m_window->outer_position() == PhysicalPosition{260, 150} &&
               m_window->inner_size() == PhysicalSize{720, 520};
    })) << where();
    ASSERT_NO_FATAL_FAILURE(exit());

    const auto saved = read_state_file();
    ASSERT_EQ(saved.count("main"), 1U);
    const auto& main = saved.at("main");
    EXPECT_EQ((PhysicalPosition{main.x, main.y}), (PhysicalPosition{260, 150}));
    EXPECT_EQ((PhysicalSize{main.width, main.height}), (PhysicalSize{720, 520}));
    EXPECT_FALSE(main.maximized);
    EXPECT_FALSE(main.decorated);
    EXPECT_TRUE(main.visible);

    // A start from such a file is the first test here. (A second window opened in this process
    // just after the first was destroyed came up at 0, 0 in one run of seven under Wine with
    // openbox on a loaded machine, so the next start is not repeated in the same process.)
}

} // namespace
} // namespace tarnwick
