// The window-state plugin on the in-memory shell backend: scripted monitors, events and
// failures, and a real file in a temporary configuration folder.
#include "shell/headless/window.h"
#include "src/access_table.h"
#include "src/window_state/state_file.h"
#include "src/window_state/window_state.h"
#include "tests/support/process_runner.h"
#include "tests/support/result_matchers.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <optional>
#include <thread>

namespace tarnwick {
namespace {

using test_support::ErrorIs;
using test_support::IsOk;

// The configuration of a test app: its identifier and the access table under test.
shell::AppConfig config_with(const std::string& identifier, shell::AccessTable access) {
    shell::AppConfig config;
    config.settings.identifier = identifier;
    config.access = std::move(access);
    return config;
}

using shell::Monitor;
using shell::PhysicalPosition;
using shell::PhysicalSize;
namespace headless = shell::headless;
using testing::TemporaryFolder;

constexpr const char* identifier = "org.example.windows";
const Monitor primary{"PRIMARY", {0, 0}, {1920, 1080}, 1};
const Monitor right_of_primary{"RIGHT", {1920, 0}, {1280, 1024}, 1};
const Monitor left_of_primary{"LEFT", {-1280, 0}, {1280, 1024}, 1};

SavedWindowState record(std::uint32_t width, std::uint32_t height, std::int32_t x, std::int32_t y) {
    SavedWindowState state;
    state.width = width;
    state.height = height;
    state.x = x;
    state.y = y;
    state.decorated = false;
    return state;
}

// One run of a program with the plugin: the shell built on the display, windows opened and
// driven by the test, and the exit that saves.
class WindowStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        display.config_base = folder.path();
        display.monitors = {primary};
    }

    std::filesystem::path state_file() const {
        return folder.path() / identifier / ".window-state.json";
    }
    void write_state_file(const WindowStateMap& records) const {
        testing::write_file(state_file(), serialise_window_states(records));
    }
    WindowStateMap read_state_file() const {
        auto records = parse_window_state_file(testing::read_file(state_file()));
        EXPECT_THAT(records, IsOk());
        return records.value_or(WindowStateMap{});
    }

    // Builds the shell with the plugin, which reads the file.
    void start(shell::AccessTable access = {}) {
        auto plugin = std::make_unique<WindowStatePlugin>();
        plugin_context = &plugin->context();
        shell::AppBuilder builder(display.factory());
        builder.plugin(std::move(plugin));
        auto built = std::move(builder).build(config_with(identifier, std::move(access)));
        ASSERT_THAT(built, IsOk());
        app = std::move(*built);
    }
    // Opens a frameless 800 × 600 window; the plugin restores it while it is created.
    headless::Window* open(const std::string& label = "main") {
        shell::WindowBuilder builder(*app, label, "http://127.0.0.1:7777/");
        builder.decorations(false);
        EXPECT_TRUE(std::move(builder).build().has_value());
        return display.window(label);
    }
    // Closes every window the system's way and runs the exit, which saves.
    void close_and_exit() {
        for (const auto& window : app->windows()) {
            display.window(window.label())->system_close();
        }
        const auto callback = [](shell::App&, const shell::RunEvent&) {};
        // The loop has nothing left to do: it ends at once and delivers the exit.
        app->run_until_exit(callback);
        app.reset();
    }
    // A first run whose window the user moved from its place (100, 80) and sized.
    headless::Window* first_run_moved_to_300_200_and_sized_1000_700() {
        start();
        auto* window = open();
        window->user_moves_to({300, 200});
        window->user_resizes_to({1000, 700});
        return window;
    }
    SavedWindowState stored(const std::string& label = "main") {
        auto store = plugin_context->store.lock();
        const auto found = store.records().find(label);
        EXPECT_NE(found, store.records().end());
        return found != store.records().end() ? found->second : SavedWindowState{};
    }
    // The calls the shell made on the window from its creation until it was shown.
    std::vector<std::string> restore_calls() const {
        const auto created = std::ranges::find(display.calls, "create main");
        const auto shown = std::find(created, display.calls.end(), "show main");
        return {created + 1, shown == display.calls.end() ? shown : shown + 1};
    }

    TemporaryFolder folder;
    headless::Display display;
    std::unique_ptr<shell::App> app;
    WindowStateContext* plugin_context = nullptr;
};

TEST_F(WindowStateTest, AFirstRunRecordsTheCreatedPlaceAndTheLastMovesAndSizes) {
    ASSERT_NO_FATAL_FAILURE(start());
    auto* window = open();
    // Nothing to restore: the window's own state is recorded, then it is shown and focused.
    EXPECT_EQ(restore_calls(),
              (std::vector<std::string>{"inner_size main", "outer_position main",
                                        "is_maximized main", "is_fullscreen main",
                                        "is_decorated main", "is_visible main", "show main"}));
    EXPECT_TRUE(window->focused());
    auto created = record(800, 600, 100, 80);
    created.visible = false; // recorded before it was shown
    EXPECT_EQ(stored(), created);

    window->user_moves_to({300, 200});
    window->user_resizes_to({1000, 700});
    close_and_exit();

    auto expected = record(1000, 700, 300, 200);
    expected.prev_x = 100;
    expected.prev_y = 80;
    EXPECT_EQ(read_state_file(), (WindowStateMap{{"main", expected}}));
}

TEST_F(WindowStateTest,
       ASavedRecordIsAppliedInOrderWhileTheWindowIsHiddenAndEventsOfTheRestoreAreDropped) {
    auto saved = record(1000, 700, 300, 200);
    saved.prev_x = 40;
    saved.prev_y = 30;
    write_state_file({{"main", saved}});
    ASSERT_NO_FATAL_FAILURE(start());
    auto* window = open();

    EXPECT_EQ(restore_calls(),
              (std::vector<std::string>{"set_decorations main", "available_monitors main",
                                        "set_outer_position main", "set_inner_size main",
                                        "set_fullscreen main", "show main"}));
    EXPECT_EQ(window->outer_position(), (PhysicalPosition{300, 200}));
    EXPECT_EQ(window->inner_size(), (PhysicalSize{1000, 700}));
    EXPECT_TRUE(window->focused());
    // The move and resize of the restore itself changed nothing: prev_x/prev_y are the file's.
    EXPECT_EQ(stored(), saved);

    close_and_exit();
    EXPECT_EQ(read_state_file(), (WindowStateMap{{"main", saved}}));
}

TEST_F(WindowStateTest, ThePlaceIsRestoredOnlyWhenAMonitorHoldsACornerOfTheSavedRectangle) {
    struct Case {
        const char* name;
        std::vector<Monitor> monitors;
        SavedWindowState saved;
        // Where the window goes: the saved place, or the place nearest it that keeps the title
        // bar within reach; none: the system's placement stays.
        std::optional<PhysicalPosition> place;
    };
    const Case cases[] = {
        {"on the primary monitor", {primary}, record(1000, 700, 300, 200), {{300, 200}}},
        {"on the monitor right of it",
         {primary, right_of_primary},
         record(1000, 700, 2000, 100),
         {{2000, 100}}},
        {"that monitor is gone", {primary}, record(1000, 700, 2000, 100), std::nullopt},
        {"negative coordinates on a monitor left of it",
         {left_of_primary, primary},
         record(1000, 700, -1200, 50),
         {{-1200, 50}}},
        {"only the top-left corner is on the right edge",
         {primary},
         record(500, 400, 1920, 100),
         std::nullopt},
        {"only the top-left corner is on the bottom edge",
         {primary},
         record(500, 400, 100, 1080),
         std::nullopt},
        // The title bar's 30 pixels and a third of the width come onto the monitor.
        {"the top-left corner is one pixel inside",
         {primary},
         record(500, 400, 1919, 1079),
         {{1754, 1050}}},
        {"only the bottom-right corner is on the top-left corner",
         {primary},
         record(500, 400, -500, -400),
         {{-334, 0}}},
        {"only the bottom-right corner reaches, one pixel short",
         {primary},
         record(500, 400, -501, -401),
         std::nullopt},
        {"the top above the screen, the bottom on it",
         {primary},
         record(1000, 700, 100, -400),
         {{100, 0}}},
        {"the bar within reach on a monitor other than the one the corner test found",
         {primary, left_of_primary},
         record(1200, 700, -900, 100),
         {{-900, 100}}},
        {"the bar above both goes onto the one the corner test found",
         {primary, left_of_primary},
         record(1000, 700, -900, -200),
         {{-667, 0}}},
        {"a third of the width on the screen is enough",
         {primary},
         record(900, 400, 1620, 100),
         {{1620, 100}}},
        {"less than a third is not", {primary}, record(900, 400, 1621, 100), {{1620, 100}}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        display.calls.clear();
        display.monitors = test.monitors;
        write_state_file({{"main", test.saved}});
        ASSERT_NO_FATAL_FAILURE(start());
        auto* window = open();
        EXPECT_EQ(window->outer_position(), test.place.value_or(display.placement));
        EXPECT_EQ(std::count(display.calls.begin(), display.calls.end(), "set_outer_position main"),
                  test.place ? 1 : 0);
        // The size always follows the record.
        EXPECT_EQ(window->inner_size(), (PhysicalSize{test.saved.width, test.saved.height}));
        app.reset();
    }
}

TEST_F(WindowStateTest, AWindowOnAMonitorThatIsGoneStillGetsItsSizeMaximisedAndFullScreenState) {
    auto saved = record(1000, 700, 2100, 100);
    saved.prev_x = 2000;
    saved.prev_y = 50;
    saved.maximized = true;
    saved.fullscreen = true;
    write_state_file({{"main", saved}});
    ASSERT_NO_FATAL_FAILURE(start());
    auto* window = open();

    EXPECT_EQ(restore_calls(),
              (std::vector<std::string>{"set_decorations main", "available_monitors main",
                                        "set_inner_size main", "maximize main",
                                        "set_fullscreen main", "show main"}));
    EXPECT_EQ(window->is_maximized(), true);
    EXPECT_EQ(window->is_fullscreen(), true);
    // Maximised where the system placed it, which is the primary monitor.
    EXPECT_EQ(window->outer_position(), (PhysicalPosition{0, 0}));
}

TEST_F(WindowStateTest, AWindowMaximisedAtExitReopensAtItsEarlierPlaceAndSizeThenMaximises) {
    auto* window = first_run_moved_to_300_200_and_sized_1000_700();
    ASSERT_TRUE(app->window("main")->maximize());
    close_and_exit();

    auto expected = record(1000, 700, 0, 0);
    expected.prev_x = 300;
    expected.prev_y = 200;
    expected.maximized = true;
    EXPECT_EQ(read_state_file(), (WindowStateMap{{"main", expected}}));

    display.calls.clear();
    ASSERT_NO_FATAL_FAILURE(start());
    window = open();
    EXPECT_EQ(restore_calls(),
              (std::vector<std::string>{"set_decorations main", "available_monitors main",
                                        "set_outer_position main", "set_inner_size main",
                                        "maximize main", "set_fullscreen main", "show main"}));
    EXPECT_EQ(window->is_maximized(), true);
    EXPECT_EQ(stored(), expected);
    ASSERT_TRUE(app->window("main")->unmaximize());
    EXPECT_EQ(window->outer_position(), (PhysicalPosition{300, 200}));
    EXPECT_EQ(window->inner_size(), (PhysicalSize{1000, 700}));
}

TEST_F(WindowStateTest, AWindowMinimisedAtCloseKeepsThePlaceAndSizeFromBefore) {
    auto* window = first_run_moved_to_300_200_and_sized_1000_700();
    ASSERT_TRUE(app->window("main")->minimize());
    // What the system does to a minimised window is not the user's place or size.
    window->user_moves_to({-32000, -32000});
    window->user_resizes_to({160, 28});
    close_and_exit();

    auto expected = record(1000, 700, 300, 200);
    expected.prev_x = 100;
    expected.prev_y = 80;
    EXPECT_EQ(read_state_file(), (WindowStateMap{{"main", expected}}));
}

// The window manager answers a maximise or restore some time after the shell asked for it; a
// close may come at any point in between. Whatever it had carried out by then, the maximised
// record keeps the place the window had in its normal state, where it reopens and restores to.
TEST_F(WindowStateTest, AMaximisedRecordKeepsTheNormalPlaceWhateverTheWindowManagerHasAnswered) {
    struct Case {
        const char* name;
        int toggles;
        std::size_t answered; // of the toggles, before the close
    };
    const Case cases[] = {
        {"a maximise, closed before the window manager moved the window", 1, 0},
        {"a maximise, closed after the window manager's move", 1, 1},
        {"maximise, restore, maximise, none answered", 3, 0},
        {"maximise, restore, maximise, the first answered", 3, 1},
        {"maximise, restore, maximise, the first two answered", 3, 2},
        {"maximise, restore, maximise, all answered", 3, 3},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        std::filesystem::remove(state_file());
        display.window_manager_answers_later = true;
        auto* window = first_run_moved_to_300_200_and_sized_1000_700();
        for (int toggle = 0; toggle < test.toggles; ++toggle) {
            ASSERT_TRUE(app->window("main")->toggle_maximize());
        }
        window->window_manager_answers(test.answered);
        close_and_exit();

        const auto saved = read_state_file().at("main");
        EXPECT_TRUE(saved.maximized);
        EXPECT_EQ((PhysicalPosition{saved.prev_x, saved.prev_y}), (PhysicalPosition{300, 200}));
        EXPECT_EQ((PhysicalSize{saved.width, saved.height}), (PhysicalSize{1000, 700}));

        // The next run opens it maximised, and restoring it returns it to the user's place.
        display.window_manager_answers_later = false;
        ASSERT_NO_FATAL_FAILURE(start());
        window = open();
        EXPECT_EQ(window->is_maximized(), true);
        ASSERT_TRUE(app->window("main")->unmaximize());
        EXPECT_EQ(window->outer_position(), (PhysicalPosition{300, 200}));
        EXPECT_EQ(window->inner_size(), (PhysicalSize{1000, 700}));
        app.reset();
    }
}

// What the system does to a maximised window is not its normal place or size, also when a
// restore was asked for and the window manager has not carried it out yet.
TEST_F(WindowStateTest, MovesAndSizesOfAMaximisedWindowAreNotItsNormalOnes) {
    for (const bool restore_asked : {false, true}) {
        SCOPED_TRACE(restore_asked ? "a restore asked for" : "maximised");
        std::filesystem::remove(state_file());
        display.window_manager_answers_later = true;
        auto* window = first_run_moved_to_300_200_and_sized_1000_700();
        ASSERT_TRUE(app->window("main")->maximize());
        window->window_manager_answers();
        if (restore_asked) {
            ASSERT_TRUE(app->window("main")->unmaximize());
        }
        // The system moves and sizes the maximised window again, as when its monitor changes.
        window->user_moves_to({0, 40});
        window->user_resizes_to({1920, 1040});
        if (restore_asked) {
            ASSERT_TRUE(app->window("main")->maximize());
        }
        close_and_exit();
        const auto saved = read_state_file().at("main");
        EXPECT_TRUE(saved.maximized);
        EXPECT_EQ((PhysicalPosition{saved.prev_x, saved.prev_y}), (PhysicalPosition{300, 200}));
        EXPECT_EQ((PhysicalSize{saved.width, saved.height}), (PhysicalSize{1000, 700}));
    }
}

// Before any move of this run, the normal place is the one the restore put the window at.
TEST_F(WindowStateTest, TheRestoredPlaceIsTheNormalPlaceUntilTheWindowMoves) {
    auto restored_maximised = record(1000, 700, 1920, 0);
    restored_maximised.prev_x = 2000;
    restored_maximised.prev_y = 100;
    restored_maximised.maximized = true;
    auto restored_normal = record(1000, 700, 300, 200);
    restored_normal.prev_x = 40;
    restored_normal.prev_y = 30;
    // The monitor on the right was moved down since the record was saved: maximised, the window
    // is no longer where the record says.
    const Monitor moved_right{"RIGHT", {1920, 56}, {1280, 1024}, 1};
    struct Case {
        const char* name;
        SavedWindowState saved;
        bool maximise; // the window is then maximised through the shell
        bool answered; // the window manager has carried out every maximise before the close
        PhysicalPosition normal;
    };
    const Case cases[] = {
        {"restored maximised, closed at once", restored_maximised, false, false, {2000, 100}},
        {"restored maximised, closed once maximised", restored_maximised, false, true, {2000, 100}},
        {"restored, maximised, closed before the answer", restored_normal, true, false, {300, 200}},
        {"restored, maximised, closed after the answer", restored_normal, true, true, {300, 200}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        display.monitors = {primary, moved_right};
        display.window_manager_answers_later = true;
        write_state_file({{"main", test.saved}});
        ASSERT_NO_FATAL_FAILURE(start());
        auto* window = open();
        if (test.maximise) {
            ASSERT_TRUE(app->window("main")->maximize());
        }
        if (test.answered) {
            window->window_manager_answers();
        }
        close_and_exit();
        const auto saved = read_state_file().at("main");
        EXPECT_TRUE(saved.maximized);
        EXPECT_EQ((PhysicalPosition{saved.prev_x, saved.prev_y}), test.normal);
    }
}

TEST_F(WindowStateTest, AFailingWindowOperationStopsTheRestoreAndKeepsWhatWasApplied) {
    auto saved = record(1000, 700, 300, 200);
    saved.maximized = true;
    saved.prev_x = 310;
    saved.prev_y = 210;
    write_state_file({{"main", saved}});
    display.failing_operations["set_inner_size"] = shell::Error{"the system refused the size"};
    ASSERT_NO_FATAL_FAILURE(start());
    auto* window = open();

    // Decorations and place are applied; nothing after the size is; the shell then shows the
    // window as its description asks.
    EXPECT_EQ(restore_calls(),
              (std::vector<std::string>{"set_decorations main", "available_monitors main",
                                        "set_outer_position main", "set_inner_size main",
                                        "is_visible main", "show main"}));
    EXPECT_EQ(window->outer_position(), (PhysicalPosition{310, 210}));
    EXPECT_EQ(window->is_maximized(), false);
    EXPECT_EQ(window->is_visible(), true);
    EXPECT_EQ(stored(), saved);

    display.failing_operations.clear();
    const auto restored =
        restore_window_state(*plugin_context, *app->window("main"), WindowStateFlags::All);
    EXPECT_TRUE(restored.has_value());
    EXPECT_EQ(window->is_maximized(), true);
}

TEST_F(WindowStateTest, AFailedFirstRecordStoresNothingAndTrackingStartsFromTheDefault) {
    display.failing_operations["outer_position"] = shell::Error{"no position"};
    ASSERT_NO_FATAL_FAILURE(start());
    auto* window = open();
    EXPECT_EQ(stored(), SavedWindowState{});
    display.failing_operations.clear();
    window->user_moves_to({300, 200});
    auto expected = SavedWindowState{};
    expected.x = 300;
    expected.y = 200;
    EXPECT_EQ(stored(), expected);
}

TEST_F(WindowStateTest, ADefaultRecordCountsAsNoneAndAnUnreadableFileAsAFirstRun) {
    struct Case {
        const char* name;
        std::string content;
    };
    const Case cases[] = {
        {"the default record", serialise_window_states({{"main", SavedWindowState{}}})},
        {"a record without fullscreen",
         R"({"main": {"width": 1000, "height": 700, "x": 300, "y": 200, "prev_x": 0,
             "prev_y": 0, "maximized": false, "visible": true, "decorated": false}})"},
        {"a comma after the last member", R"({"main": [1000, 700, 300, 200, 0, 0, false, true,
             false, false],})"},
        {"not JSON at all", "\x01\xff"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        display.calls.clear();
        testing::write_file(state_file(), test.content);
        ASSERT_NO_FATAL_FAILURE(start());
        auto* window = open();
        EXPECT_EQ(window->outer_position(), display.placement);
        EXPECT_EQ(window->inner_size(), (PhysicalSize{800, 600}));
        EXPECT_EQ(std::count(display.calls.begin(), display.calls.end(), "set_inner_size main"), 0);
        close_and_exit();
        // The file is replaced at exit by what this run recorded.
        auto expected = record(800, 600, 100, 80);
        EXPECT_EQ(read_state_file(), (WindowStateMap{{"main", expected}}));
    }
}

TEST_F(WindowStateTest, RecordsOfLabelsNoWindowUsesSurviveEverySave) {
    auto other = record(640, 480, -900, 30);
    other.prev_x = 7;
    other.prev_y = -8;
    other.fullscreen = true;
    other.visible = false;
    write_state_file({{"main", record(1000, 700, 300, 200)}, {"settings", other}});
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        ASSERT_NO_FATAL_FAILURE(start());
        auto* window = open();
        window->user_moves_to({310 + run, 210});
        close_and_exit();
        const auto records = read_state_file();
        ASSERT_EQ(records.size(), 2U);
        EXPECT_EQ(records.at("settings"), other);
        EXPECT_EQ(records.at("main").x, 310 + run);
    }
}

TEST_F(WindowStateTest, CaptureLeavesPrevAndZeroSizesAloneAndStopsAtTheFirstFailingQuery) {
    ASSERT_NO_FATAL_FAILURE(start());
    auto* window = open();
    const auto handle = *app->window("main");
    window->user_resizes_to({0, 500});
    auto captured = record(1000, 700, 300, 200);
    captured.prev_x = 11;
    captured.prev_y = 12;
    ASSERT_TRUE(capture_window_state(handle, captured, WindowStateFlags::All));
    auto expected = record(1000, 700, 100, 80);
    expected.prev_x = 11;
    expected.prev_y = 12;
    expected.visible = true;
    EXPECT_EQ(captured, expected);

    // Only what the flags name is read.
    display.calls.clear();
    SavedWindowState only_frame;
    ASSERT_TRUE(capture_window_state(handle, only_frame, WindowStateFlags::Decorations));
    EXPECT_EQ(display.calls, (std::vector<std::string>{"is_decorated main"}));
    EXPECT_FALSE(only_frame.decorated);

    display.failing_operations["is_decorated"] = shell::Error{"no frame to ask"};
    SavedWindowState partly;
    const auto failed = capture_window_state(handle, partly, WindowStateFlags::All);
    ASSERT_THAT(failed, ErrorIs("no frame to ask"));
    // The steps before the failure stay: not maximised and not full-screen were stored.
    partly.fullscreen = true;
    ASSERT_FALSE(capture_window_state(handle, partly, WindowStateFlags::All));
    EXPECT_FALSE(partly.fullscreen);
    EXPECT_EQ(partly.width, 0U);
}

TEST_F(WindowStateTest, TheSaveWritesTheFileThroughTheWriterAndAFailureWritesNothing) {
    std::vector<std::pair<std::filesystem::path, std::string>> written;
    const auto build_with_writer = [&](WindowStateFileWriter writer) {
        auto plugin = std::make_unique<WindowStatePlugin>(WindowStateSettings{}, std::move(writer));
        plugin_context = &plugin->context();
        shell::AppBuilder builder(display.factory());
        builder.plugin(std::move(plugin));
        auto built = std::move(builder).build(config_with(identifier, {}));
        ASSERT_TRUE(built.has_value());
        app = std::move(*built);
    };
    ASSERT_NO_FATAL_FAILURE(build_with_writer(
        [&](const std::filesystem::path& path, std::string_view bytes) -> shell::Result<void> {
            written.emplace_back(path, std::string(bytes));
            return {};
        }));
    open();
    ASSERT_TRUE(save_window_states(*plugin_context, *app, WindowStateFlags::All));
    ASSERT_EQ(written.size(), 1U);
    EXPECT_EQ(written[0].first, state_file());
    auto expected = record(800, 600, 100, 80);
    EXPECT_EQ(written[0].second, serialise_window_states({{"main", expected}}));
    EXPECT_TRUE(std::filesystem::is_directory(state_file().parent_path()));

    // A query that fails while the open windows are captured writes nothing.
    display.failing_operations["is_fullscreen"] = shell::Error{"gone"};
    const auto failed = save_window_states(*plugin_context, *app, WindowStateFlags::All);
    ASSERT_THAT(failed, ErrorIs("gone"));
    EXPECT_EQ(written.size(), 1U);
    display.failing_operations.clear();

    // The writer's error is the save's.
    app.reset();
    ASSERT_NO_FATAL_FAILURE(build_with_writer(
        [](const std::filesystem::path&, std::string_view) -> shell::Result<void> {
            return shell::fail("no space left on device");
        }));
    const auto refused = save_window_states(*plugin_context, *app, WindowStateFlags::All);
    ASSERT_THAT(refused, ErrorIs("no space left on device"));

    // Without a configuration folder nothing is read and nothing is written.
    app.reset();
    display.config_base.reset();
    written.clear();
    ASSERT_NO_FATAL_FAILURE(build_with_writer(
        [&](const std::filesystem::path& path, std::string_view bytes) -> shell::Result<void> {
            written.emplace_back(path, std::string(bytes));
            return {};
        }));
    open();
    const auto no_folder = save_window_states(*plugin_context, *app, WindowStateFlags::All);
    ASSERT_THAT(no_folder, ErrorIs("no per-user folder is scripted"));
    EXPECT_TRUE(written.empty());
}

TEST_F(WindowStateTest, SizesAndPlacesAreDevicePixelsAtEveryScale) {
    display.scale_factor = 2;
    display.monitors = {{"HIDPI", {0, 0}, {3840, 2160}, 2}};
    write_state_file({{"main", record(2400, 1600, 500, 300)}});
    ASSERT_NO_FATAL_FAILURE(start());
    auto* window = open();
    EXPECT_EQ(window->inner_size(), (PhysicalSize{2400, 1600}));
    EXPECT_EQ(window->outer_position(), (PhysicalPosition{500, 300}));
    close_and_exit();
    EXPECT_EQ(read_state_file().at("main"), record(2400, 1600, 500, 300));
}

TEST_F(WindowStateTest, MovesAndResizesWaitForNoRestoreAndAreDroppedWhileOneRuns) {
    ASSERT_NO_FATAL_FAILURE(start());
    auto* window = open();
    const auto before = stored();
    {
        // Another thread restores: the guard is held, and with it the store.
        auto guard = plugin_context->guard.hold();
        window->user_moves_to({700, 500});
        window->user_resizes_to({1200, 900});
    }
    EXPECT_EQ(stored(), before);
    window->user_moves_to({700, 500});
    EXPECT_EQ(stored().x, 700);
    // A report of the place the record holds already is no move.
    window->user_moves_to({700, 500});
    EXPECT_EQ(stored().prev_x, before.x);
}

TEST_F(WindowStateTest, ItsPageCommandsWorkWhereGrantedAndTheProgramGrantsNoneOfThem) {
    static constexpr std::string_view main_label[] = {"main"};
    static constexpr shell::GrantDescription grants[] = {
        {shell::GrantKind::Remote, "http://127.0.0.1:*/*", main_label, {}}};
    static constexpr shell::CommandDescription commands[] = {
        {"plugin:window-state|filename", grants},
        {"plugin:window-state|save_window_state", grants},
        {"plugin:window-state|restore_state", grants},
    };
    auto granting = shell::compile_access_table({commands, {}});
    ASSERT_TRUE(granting.has_value());
    ASSERT_NO_FATAL_FAILURE(start(std::move(*granting)));
    auto* window = open();
    EXPECT_EQ(window->page_sends("plugin:window-state|filename", "http://127.0.0.1:7777/"),
              std::string("\".window-state.json\""));
    EXPECT_EQ(window->page_sends("plugin:window-state|save_window_state", "http://127.0.0.1:7777/"),
              std::string("null"));
    EXPECT_EQ(read_state_file().at("main"), record(800, 600, 100, 80));
    {
        auto store = plugin_context->store.lock();
        store.records()["main"].x = 5;
        store.records()["main"].y = 6;
    }
    EXPECT_EQ(window->page_sends("plugin:window-state|restore_state", "http://127.0.0.1:7777/"),
              std::string("null"));
    EXPECT_EQ(window->outer_position(), (PhysicalPosition{5, 6}));
    app.reset();

    // The program's own access table.
    auto program = build_access_table();
    ASSERT_TRUE(program.has_value());
    ASSERT_NO_FATAL_FAILURE(start(std::move(*program)));
    window = open();
    for (const auto* command :
         {"plugin:window-state|save_window_state", "plugin:window-state|restore_state",
          "plugin:window-state|filename"}) {
        SCOPED_TRACE(command);
        const auto reply = window->page_sends(command, "http://127.0.0.1:7777/");
        ASSERT_TRUE(reply.has_value());
        ASSERT_THAT(*reply, ErrorIs(std::string("Command ") + command + " not allowed by ACL"));
    }
}

} // namespace
} // namespace tarnwick
