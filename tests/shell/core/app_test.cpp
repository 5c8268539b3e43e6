/*
 * Runs the shell's App with its windows and plugins on a headless display and checks the order of
 * deliveries, the calls that reach the display and the texts of errors. In AppTest the recording
 * plugin, the run callback and the setup hooks write to one log, so a single comparison covers
 * their order; tasks posted to the display run inside the event loop and play the user or the
 * system. WindowCreation uses a plugin that handles a window while it is being created, and reads
 * from the display's call list who showed and focused it. The icon tests check which sizes are
 * accepted and that pixels are used where they lie.
 */
#include "shell/core/app.h"
#include "shell/headless/window.h"
#include "tests/support/result_matchers.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace shell {
namespace {

using test_support::ErrorIs;
using test_support::IsOk;

// Writes what it sees into a shared log, so that tests can check the order of deliveries.
class RecordingPlugin final : public Plugin {
public:
    // Keeps a reference, so the log must outlive the app that owns the plugin. In AppTest the log
    // is a fixture member and the app a local of the test, which ends first.
    explicit RecordingPlugin(std::vector<std::string>& log) : m_log(log) {}
    std::string_view name() const override { return "recording"; }
    Result<void> initialize(App&) override {
        m_log.emplace_back("plugin initialize");
        return {};
    }
    void on_window_created(App&, const Window& window) override {
        m_log.push_back("plugin window " + window.label());
        // Subscribing from the creation hook puts the listener in place before anything later
        // happens to the window, so the log holds the window's first events. The listener captures
        // the plugin, which therefore has to live as long as events can come.
        EXPECT_THAT(window.on_event([this](const Window& w, const WindowEvent& event) {
            m_log.push_back("plugin event " + w.label() + " " + describe(event));
        }),
                    IsOk());
    }
    void on_run_event(App&, const RunEvent& event) override {
        m_log.push_back("plugin " + describe(event));
    }

    static std::string describe(const WindowEvent& event) {
        // The type of the event chooses one branch at compile time, so each branch can read
        // members that only its own kind has.
        return std::visit(
            [](const auto& e) -> std::string {
                using E = std::decay_t<decltype(e)>;
                if constexpr (std::is_same_v<E, window_event::Moved>) {
                    return "moved " + std::to_string(e.position.x) + "," +
                           std::to_string(e.position.y);
                } else if constexpr (std::is_same_v<E, window_event::Resized>) {
                    return "resized " + std::to_string(e.size.width) + "x" +
                           std::to_string(e.size.height);
                } else if constexpr (std::is_same_v<E, window_event::CloseRequested>) {
                    return "close-requested";
                } else if constexpr (std::is_same_v<E, window_event::Destroyed>) {
                    return "destroyed";
                } else if constexpr (std::is_same_v<E, window_event::MaximizedChanged>) {
                    return e.maximized ? "maximized" : "unmaximized";
                } else if constexpr (std::is_same_v<E, window_event::MinimizedChanged>) {
                    return e.minimized ? "minimized" : "unminimized";
                } else if constexpr (std::is_same_v<E, window_event::FullscreenChanged>) {
                    return e.fullscreen ? "fullscreen" : "windowed";
                } else if constexpr (std::is_same_v<E, window_event::ScaleFactorChanged>) {
                    // std::to_string prints six decimals, so a factor of 2 is logged as "scale
                    // 2.000000".
                    return "scale " + std::to_string(e.scale_factor);
                } else {
                    // Only the one kind not handled above may get here, so adding a kind of event
                    // stops the build instead of logging it under a wrong name.
                    static_assert(std::is_same_v<E, window_event::MonitorsChanged>);
                    return "monitors-changed";
                }
            },
            event);
    }
    // Anything but Ready is read as Exit; std::get would throw for a third kind. An exit with code
    // 0 becomes "exit 0".
    static std::string describe(const RunEvent& event) {
        return std::holds_alternative<run_event::Ready>(event)
                   ? "ready"
                   : "exit " + std::to_string(std::get<run_event::Exit>(event).code);
    }

private:
    std::vector<std::string>& m_log;
};

class AppTest : public ::testing::Test {
protected:
    std::unique_ptr<App> build(SetupHook setup) {
        // The app works on the fixture's display, which is a member and so outlives the app a test
        // holds as a local.
        AppBuilder builder(display.factory());
        builder.plugin(std::make_unique<RecordingPlugin>(log));
        builder.setup(std::move(setup));
        AppConfig config;
        config.settings.identifier = "org.example.test";
        // Building consumes the builder, hence the move; a second app needs a new builder.
        auto app = std::move(builder).build(std::move(config));
        EXPECT_TRUE(app.has_value());
        // A failed build has been recorded by the check above. The caller gets null then and
        // cannot use the app.
        return app ? std::move(*app) : nullptr;
    }
    RunCallback recording_callback() {
        return [this](App&, const RunEvent& event) {
            log.push_back("callback " + RecordingPlugin::describe(event));
        };
    }
    // Static, so that setup hooks which capture nothing can call it too.
    static Result<Window> open(App& app, std::string label) {
        return WindowBuilder(app, std::move(label), "http://127.0.0.1:7777/").build();
    }

    headless::Display display;
    std::vector<std::string> log;
};

// One window is opened in the setup hook and closed by the system from inside the loop, which
// covers a whole run from the plugin's start to the exit callback.
TEST_F(AppTest, SetupRunsBeforeReadyAndExitReachesPluginsBeforeTheCallback) {
    auto app = build([this](App& a) -> Result<void> {
        log.emplace_back("setup");
        auto window = open(a, "main");
        if (!window) {
            return std::unexpected(window.error());
        }
        return {};
    });
    // Posted before the loop runs, so it is carried out after both "ready" entries. Nobody objects
    // to the close request, so the window is destroyed, and as it was the last one the loop ends
    // with code 0.
    display.post([this] { display.window("main")->system_close(); });

    const auto code = app->run_until_exit(recording_callback());

    EXPECT_EQ(code, 0);
    // The list fixes two orders: setup comes after the plugins' initialisation and before ready,
    // and for each run event the plugin is told before the callback.
    const std::vector<std::string> expected = {
        "plugin initialize",
        "setup",
        "plugin window main",
        "plugin ready",
        "callback ready",
        "plugin event main close-requested",
        "plugin event main destroyed",
        "plugin exit 0",
        "callback exit 0",
    };
    EXPECT_EQ(log, expected);
    EXPECT_FALSE(app->window("main").has_value());
}

TEST_F(AppTest, AFailingSetupHookEndsTheRunWithItsErrorAndNoRunEvent) {
    // The shell hands the error back instead of ending the process: the process survives
    // to check what the run returned.
    auto app = build([this](App& a) -> Result<void> {
        log.emplace_back("setup");
        if (auto window = open(a, "main"); !window) {
            return std::unexpected(window.error());
        }
        return fail("the icon was refused");
    });
    // This task runs only if the loop is entered, so it turns an unwanted start of the loop into a
    // test failure.
    display.post([] { ADD_FAILURE() << "the loop went on after the setup hook failed"; });

    const auto code = app->run_until_exit(recording_callback());

    ASSERT_THAT(code, ErrorIs("error encountered during setup hook: the icon was refused"));
    // No "ready" and no "exit" entry: a run that ends in setup tells neither the plugins nor the
    // callback of a run event.
    EXPECT_EQ(log, (std::vector<std::string>{"plugin initialize", "setup", "plugin window main"}));
    // The window the hook opened goes with the app, not before.
    EXPECT_TRUE(app->window("main").has_value());
    // The display is the fixture's and still there, so it can be asked whether destroying the app
    // took the window along.
    app.reset();
    EXPECT_EQ(display.window("main"), nullptr);
}

TEST_F(AppTest, ClosingFromTheShellGoesTheSystemsWayAndTheLastWindowEndsTheLoop) {
    auto app = build([](App& a) -> Result<void> {
        auto first = open(a, "main");
        auto second = open(a, "second");
        // Both windows are tried before either result is looked at; one failure is enough to fail
        // the hook.
        return first && second ? Result<void>{} : fail("cannot open");
    });
    // The posted tasks run in turn inside the loop. They hold the local app by reference, which is
    // valid because the loop runs, and ends, within this test.
    display.post([&] { EXPECT_TRUE(app->window("second")->close().has_value()); });
    display.post([&] {
        // Closing the second window had to reach the backend as a destroy, and as its latest call,
        // while the app already counts one window fewer.
        EXPECT_EQ(display.calls.back(), "destroy second");
        EXPECT_EQ(app->windows().size(), 1U);
        EXPECT_TRUE(app->window("main")->close().has_value());
    });
    // Queued behind the task that closes the last window, so it runs only if the loop fails to
    // stop there.
    display.post([] { ADD_FAILURE() << "the loop went on after the last window closed"; });

    EXPECT_EQ(app->run_until_exit(recording_callback()), 0);
    // A close asked for by the shell passes through the same close request as one from the system,
    // so listeners hear of it before the window goes.
    EXPECT_NE(std::ranges::find(log, "plugin event second close-requested"), log.end());
    EXPECT_EQ(log.back(), "callback exit 0");
}

TEST_F(AppTest, AHandleOfAClosedWindowFailsAndALabelIsUnique) {
    // No setup hook is given, and the loop is not run in this test: windows can be opened, used
    // and closed as soon as the app is built.
    auto app = build({});
    auto window = open(*app, "main");
    ASSERT_TRUE(window.has_value());
    const auto duplicate = open(*app, "main");
    ASSERT_THAT(duplicate, ErrorIs("a window with the label \"main\" already exists"));

    ASSERT_TRUE(window->close().has_value());
    // The handle itself is still a valid object; its operations find no window behind it and
    // return an error that names the label.
    const auto size = window->inner_size();
    ASSERT_THAT(size, ErrorIs("the window \"main\" no longer exists"));
    // Listening and staying hidden fail for it too, rather than being dropped unseen.
    EXPECT_THAT(window->on_event([](const Window&, const WindowEvent&) {}),
                ErrorIs("the window \"main\" no longer exists"));
    EXPECT_THAT(window->keep_hidden(), ErrorIs("the window \"main\" no longer exists"));
}

TEST_F(AppTest, ToggleMaximizeFlipsTheStateAndOperationsReportScriptedFailures) {
    auto app = build({});
    auto window = open(*app, "main");
    ASSERT_TRUE(window.has_value());
    // Toggling twice leads back to the start, which shows that each call reads the current state
    // and does not simply maximise.
    ASSERT_TRUE(window->toggle_maximize().has_value());
    EXPECT_EQ(window->is_maximized(), true);
    ASSERT_TRUE(window->toggle_maximize().has_value());
    EXPECT_EQ(window->is_maximized(), false);

    // Makes the query fail, not the change: toggling needs the current state first, so the query's
    // error is returned and no direction is assumed.
    display.failing_operations["is_maximized"] = Error{"no window manager"};
    const auto toggled = window->toggle_maximize();
    ASSERT_THAT(toggled, ErrorIs("no window manager"));
}

TEST_F(AppTest, BuildFailsWhenTheBackendCannotOpenOrAPluginCannotInitialize) {
    // Two stages of building are made to fail in turn: first opening the display, then
    // initialising a plugin.
    display.open_failure = Error{"cannot open display :99"};
    AppBuilder failing(display.factory());
    const auto app = std::move(failing).build({});
    ASSERT_THAT(app, ErrorIs("cannot open display :99"));

    struct BrokenPlugin final : Plugin {
        std::string_view name() const override { return "broken"; }
        Result<void> initialize(App&) override { return fail("no state file"); }
    };
    // The display has to open again, or the second build would end with the first error and not
    // get as far as the plugin.
    display.open_failure.reset();
    AppBuilder builder(display.factory());
    builder.plugin(std::make_unique<BrokenPlugin>());
    const auto broken = std::move(builder).build({});
    // The plugin's own error is kept and prefixed with its name, so that a user can tell which of
    // several plugins failed.
    ASSERT_THAT(broken, ErrorIs("plugin broken failed to initialize: no state file"));
}

TEST_F(AppTest, PerUserFoldersAreTheBaseFoldersJoinedWithTheIdentifier) {
    // The base folders are set before the app is built. The identifier comes from AppTest::build,
    // so "/home/u/.config" and "org.example.test" give "/home/u/.config/org.example.test".
    display.config_base = "/home/u/.config";
    display.local_data_base = "/home/u/.local/share";
    auto app = build({});
    EXPECT_EQ(app->config_folder(), std::filesystem::path("/home/u/.config/org.example.test"));
    EXPECT_EQ(app->local_data_folder(),
              std::filesystem::path("/home/u/.local/share/org.example.test"));
}

// Places every new window during its creation and notes what it saw of it then.
class PlacingPlugin final : public Plugin {
public:
    enum class Then { LeaveIt, ShowIt, KeepItHidden };
    explicit PlacingPlugin(Then then) : m_then(then) {}
    std::string_view name() const override { return "placing"; }
    void on_window_created(App&, const Window& window) override {
        // Asked before anything is changed; this query is the first "is_visible main" in the
        // display's list of calls.
        visible_when_created = window.is_visible();
        (void)window.set_outer_position({-1280, 40});
        (void)window.set_inner_size({1000, 700});
        if (m_then == Then::ShowIt) {
            (void)window.show();
        } else if (m_then == Then::KeepItHidden) {
            // Shows and hides nothing at this moment: it tells the shell to leave out the showing
            // that would follow once the hooks are done.
            EXPECT_THAT(window.keep_hidden(), IsOk());
        }
    }
    // Starts out as an error, so a test that expects false also fails when the hook was not called
    // at all.
    Result<bool> visible_when_created = fail("no window created");

private:
    Then m_then;
};

class WindowCreation : public ::testing::Test {
protected:
    std::unique_ptr<App> build(PlacingPlugin::Then then) {
        auto plugin = std::make_unique<PlacingPlugin>(then);
        // Taken before the plugin is moved into the builder, so the test can read what it saw. The
        // app owns the plugin, so the pointer is good only while the app lives.
        placing = plugin.get();
        AppBuilder builder(display.factory());
        builder.plugin(std::move(plugin));
        auto app = std::move(builder).build({});
        EXPECT_TRUE(app.has_value());
        return app ? std::move(*app) : nullptr;
    }
    // The calls the shell made on the window, from its creation on.
    std::vector<std::string> window_calls() const {
        // If no such call was made, both ends of the range are the same and the result is empty,
        // so comparing it with the expected calls fails plainly.
        const auto created = std::ranges::find(display.calls, "create main");
        return {created, display.calls.end()};
    }
    headless::Display display;
    PlacingPlugin* placing = nullptr;
};

TEST_F(WindowCreation, HooksPlaceTheHiddenWindowThenTheShellShowsAndFocusesIt) {
    auto app = build(PlacingPlugin::Then::LeaveIt);
    ASSERT_TRUE(WindowBuilder(*app, "main", "http://127.0.0.1:7777/").build());

    EXPECT_EQ(placing->visible_when_created, false);
    // The first is_visible and the two placements are the hook's. The second is_visible is the
    // shell checking whether somebody has shown the window already; only then come show and focus,
    // so the window appears at its final place.
    const std::vector<std::string> expected = {
        "create main",     "is_visible main", "set_outer_position main", "set_inner_size main",
        "is_visible main", "show main",       "set_focus main",
    };
    EXPECT_EQ(window_calls(), expected);
    auto* window = display.window("main");
    EXPECT_EQ(window->is_visible(), true);
    EXPECT_TRUE(window->focused());
    // A negative x is kept as given, as it is a valid place on a monitor to the left of the
    // origin.
    EXPECT_EQ(app->window("main")->outer_position(), (PhysicalPosition{-1280, 40}));
}

TEST_F(WindowCreation, AWindowStaysHiddenWhenAHookOrTheDescriptionSaysSoAndIsShownOnce) {
    {
        SCOPED_TRACE("a hook keeps it hidden");
        auto app = build(PlacingPlugin::Then::KeepItHidden);
        ASSERT_TRUE(WindowBuilder(*app, "main", "http://127.0.0.1:7777/").build());
        EXPECT_EQ(display.window("main")->is_visible(), false);
        // Counting the calls catches what the final state would hide, such as a window shown and
        // hidden again.
        EXPECT_EQ(std::count(display.calls.begin(), display.calls.end(), "show main"), 0);
    }
    {
        SCOPED_TRACE("the description asks for a hidden window");
        // The three parts share one display. The app of each part ends with its block, which frees
        // the label "main", and the list is emptied so that the count starts from zero.
        display.calls.clear();
        auto app = build(PlacingPlugin::Then::LeaveIt);
        WindowDescription description;
        description.label = "main";
        // Here the wish to stay hidden comes with the description, while the hook does nothing
        // about visibility, so each way is tested without the other.
        description.visible = false;
        ASSERT_TRUE(app->create_window(description));
        EXPECT_EQ(display.window("main")->is_visible(), false);
        EXPECT_EQ(std::count(display.calls.begin(), display.calls.end(), "show main"), 0);
    }
    {
        SCOPED_TRACE("a hook showed it already");
        display.calls.clear();
        auto app = build(PlacingPlugin::Then::ShowIt);
        ASSERT_TRUE(WindowBuilder(*app, "main", "http://127.0.0.1:7777/").build());
        EXPECT_EQ(display.window("main")->is_visible(), true);
        // Exactly one call, and it is the hook's: the shell finds the window visible and does not
        // show it again.
        EXPECT_EQ(std::count(display.calls.begin(), display.calls.end(), "show main"), 1);
        // Shown by the hook, which gave no focus: the shell leaves that to the hook too.
        EXPECT_FALSE(display.window("main")->focused());
    }
}

TEST_F(AppTest, WindowsReportStateScaleAndMonitorChanges) {
    auto app = build({});
    ASSERT_TRUE(open(*app, "main"));
    const auto window = app->window("main");
    // Puts the window's corner where the second monitor is about to be, which starts at x = 1920
    // and ends before 3200.
    ASSERT_TRUE(window->set_outer_position({1930, 10}));
    // Drops the entries from the creation and from this move, so the expected list starts with the
    // maximising.
    log.clear();
    // Added to the list directly, which reports nothing; the only monitors-changed entry expected
    // comes from the call to change_monitors below.
    display.monitors.push_back({"HEADLESS-1", {1920, 0}, {1280, 1024}, 1});

    ASSERT_TRUE(window->maximize());
    ASSERT_TRUE(window->unmaximize());
    ASSERT_TRUE(window->minimize());
    // Showing is what brings a minimised window back, hence the "unminimized" entry in the list.
    ASSERT_TRUE(window->show());
    ASSERT_TRUE(window->set_fullscreen(true));
    ASSERT_TRUE(window->set_fullscreen(false));
    display.change_scale_factor(2);
    // Replaces the whole list, so the monitor the window stood on is gone. The window is told of
    // the change and no move is expected with it.
    display.change_monitors({{"HEADLESS-0", {0, 0}, {1920, 1080}, 2}});

    // In each round trip the change of state comes before the move and the resize it causes.
    // Minimising and restoring bring no geometry at all, and a new scale factor brings no resize.
    const std::vector<std::string> expected = {
        "plugin event main maximized",
        // Maximised on the monitor the window is on, the second one.
        "plugin event main moved 1920,0",
        "plugin event main resized 1280x1024",
        "plugin event main unmaximized",
        "plugin event main moved 1930,10",
        "plugin event main resized 800x600",
        "plugin event main minimized",
        "plugin event main unminimized",
        // Full-screen covers that monitor too, and the window returns from it to its place.
        "plugin event main fullscreen",
        "plugin event main moved 1920,0",
        "plugin event main resized 1280x1024",
        "plugin event main windowed",
        "plugin event main moved 1930,10",
        "plugin event main resized 800x600",
        "plugin event main scale 2.000000",
        "plugin event main monitors-changed",
    };
    EXPECT_EQ(log, expected);
}

TEST(Icon, RejectsEmptyPicturesAndBuffersThatDoNotFit) {
    // Two by three pixels of four bytes are 24 bytes. The buffer is static because the icon refers
    // to the pixels instead of copying them, and each case takes as many bytes from its front as
    // it needs.
    static const std::vector<std::uint8_t> pixels(std::size_t{2} * 3 * 4, 255);
    struct Case {
        std::size_t bytes;
        std::uint32_t width;
        std::uint32_t height;
        const char* error; // nullptr: accepted
    };
    // The rows also fix the order of the checks: an empty side is named first, then a length that
    // is no multiple of 4 (23 bytes), then the count of pixels, where 20 bytes make 5 and 2 × 3
    // needs 6. The last row's product is 2 to the 32nd, one more than 32 bits can hold, and must
    // be refused like any other mismatch.
    const Case cases[] = {
        {24, 2, 3, nullptr},
        {24, 0, 3, "invalid icon: width and height must be greater than 0"},
        {24, 2, 0, "invalid icon: width and height must be greater than 0"},
        {23, 2, 3, "invalid icon: the pixel buffer's length (23 bytes) is not a multiple of 4"},
        {20, 2, 3, "invalid icon: 5 pixels do not make a picture of 2 × 3"},
        {24, 3, 3, "invalid icon: 6 pixels do not make a picture of 3 × 3"},
        {24, 65536, 65536, "invalid icon: 6 pixels do not make a picture of 65536 × 65536"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(std::to_string(test.bytes) + " bytes, " + std::to_string(test.width) + " × " +
                     std::to_string(test.height));
        const auto icon =
            Icon::from_static_rgba(std::span(pixels).first(test.bytes), test.width, test.height);
        if (test.error == nullptr) {
            EXPECT_TRUE(icon.has_value());
        } else {
            ASSERT_THAT(icon, ErrorIs(test.error));
        }
    }
}

} // namespace
} // namespace shell

namespace shell {
namespace {

// A window built without an icon gets the configuration's default window icon; one built with
// its own keeps it; without a default the window has none.
TEST(AppDefaultWindowIcon, WindowsWithoutAnIconOfTheirOwnGetTheDefault) {
    // Four pixels wide where the default is two, so the width alone tells which icon a window got.
    // Static, as the window's icon may go on using these pixels after the hook has returned.
    static const std::vector<std::uint8_t> own_pixels(std::size_t{4} * 4 * 4, 0x7F);
    const RgbaImage default_icon{std::vector<std::uint8_t>(std::size_t{2} * 2 * 4, 0xAB), 2, 2};
    struct Case {
        const char* name;
        std::optional<RgbaImage> default_window_icon;
        bool own_icon;
        // Empty when the window should have no icon at all.
        std::optional<std::uint32_t> expected_width;
    };
    const Case cases[] = {
        {"default only", default_icon, false, 2},
        {"own icon wins", default_icon, true, 4},
        {"neither", std::nullopt, false, std::nullopt},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        headless::Display display;
        AppBuilder builder(display.factory());
        const bool own_icon = test.own_icon;
        // The window is opened in the setup hook so that it exists by the time the posted task
        // looks at it.
        builder.setup([own_icon](App& app) -> Result<void> {
            WindowBuilder window(app, "main", "http://127.0.0.1:7777/");
            if (own_icon) {
                if (auto set = window.icon(own_pixels, 4, 4); !set) {
                    // A refused icon ends the setup with its error, so the run would not return 0
                    // and the case fails.
                    return set;
                }
            }
            auto built = std::move(window).build();
            return built ? Result<void>{} : std::unexpected(built.error());
        });
        AppConfig config;
        config.settings.identifier = "org.example.test";
        config.default_window_icon = test.default_window_icon;
        auto app = std::move(builder).build(std::move(config));
        ASSERT_TRUE(app.has_value());
        // Holds the locals of this round by reference; they live until the run at the end of the
        // round has returned.
        display.post([&display, &test, &app] {
            const auto& icon = display.window("main")->description().icon;
            ASSERT_EQ(icon.has_value(), test.expected_width.has_value());
            if (icon) {
                EXPECT_EQ(icon->width(), *test.expected_width);
                // Read from the app and not from the test's table: the table's picture was copied
                // into the configuration, so only the app's own has the address to compare.
                const auto& config_icon = (*app)->config().default_window_icon;
                if (!test.own_icon) {
                    // The window shows the configuration's own pixels, not a copy.
                    EXPECT_EQ(icon->rgba().data(), config_icon->rgba.data());
                }
            }
            // Closing the only window ends the loop, which is what lets the run below return.
            display.window("main")->system_close();
        });
        EXPECT_EQ((*app)->run_until_exit([](App&, const RunEvent&) {}), 0);
    }
}

TEST(Icon, TakesASmallerCopyAndRefusesOneThatIsNotSmallerOrDoesNotFit) {
    static const std::vector<std::uint8_t> pixels(std::size_t{4} * 4 * 4, 255);
    // A buffer of its own, so that the address shows which pixels a returned icon uses. Its 64
    // bytes are enough for the largest case, 4 × 4.
    static const std::vector<std::uint8_t> copy_pixels(std::size_t{4} * 4 * 4, 7);
    struct Case {
        std::size_t bytes;
        std::uint32_t width;
        std::uint32_t height;
        const char* error; // nullptr: accepted
    };
    // Both sides must be smaller than the icon's: 3 × 1 is accepted, while 4 × 1 is refused for
    // its width although it has fewer pixels. The last two rows show that a copy must also pass
    // the checks made on any icon: 12 bytes are 3 pixels, and 2 × 2 needs 4.
    const Case cases[] = {
        {16, 2, 2, nullptr},
        {12, 3, 1, nullptr},
        {64, 4, 4, "invalid icon copy: 4 × 4 is not smaller than the icon's 4 × 4"},
        {16, 4, 1, "invalid icon copy: 4 × 1 is not smaller than the icon's 4 × 4"},
        {16, 0, 2, "invalid icon: width and height must be greater than 0"},
        {12, 2, 2, "invalid icon: 3 pixels do not make a picture of 2 × 2"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(std::to_string(test.bytes) + " bytes, " + std::to_string(test.width) + " × " +
                     std::to_string(test.height));
        // Made anew for each case, so that a copy accepted earlier cannot be mistaken for one from
        // this case.
        auto icon = *Icon::from_static_rgba(pixels, 4, 4);
        const auto set = icon.set_smaller_copy(std::span(copy_pixels).first(test.bytes), test.width,
                                               test.height);
        // Read whether or not setting it worked, because a refused copy must leave the icon
        // without one.
        const auto copy = icon.smaller_copy();
        if (test.error == nullptr) {
            EXPECT_TRUE(set.has_value());
            ASSERT_TRUE(copy.has_value());
            EXPECT_EQ(copy->rgba().data(), copy_pixels.data()); // used where it lies
            EXPECT_EQ(copy->width(), test.width);
            EXPECT_EQ(copy->height(), test.height);
            // Copies do not nest: the smaller picture is an icon too, but has no smaller one of
            // its own.
            EXPECT_FALSE(copy->smaller_copy().has_value());
        } else {
            ASSERT_THAT(set, ErrorIs(test.error));
            EXPECT_FALSE(copy.has_value());
        }
        // Holds in both outcomes: the icon keeps its own pixels and width whether the copy was
        // taken or refused.
        EXPECT_EQ(icon.rgba().data(), pixels.data());
        EXPECT_EQ(icon.width(), 4U);
    }
}

} // namespace
} // namespace shell
