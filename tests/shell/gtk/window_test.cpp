// Real windows of the GTK backend on the test display: what the window manager and the X
// server see of them, and what the backend reports. What every backend's windows do is in the
// window contract (window_contract_test.cpp); these are the GTK backend's own matters.

#include "tests/shell/gtk/gtk_test_fixture.h"
#include "tests/support/result_matchers.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <variant>
#include <vector>

namespace shell::gtk::testing {
namespace {

using tarnwick::testing::active_window;
using tarnwick::testing::find_window;
using tarnwick::testing::pump_for;
using tarnwick::testing::pump_until;
using tarnwick::testing::request_maximized;
using tarnwick::testing::run_x_tool;
using tarnwick::testing::screen_geometry;
using tarnwick::testing::window_geometry;
using tarnwick::testing::window_property;
using tarnwick::testing::XGeometry;

// An opaque square picture of one colour.
std::vector<std::uint8_t> solid_pixels(std::size_t side, std::uint8_t red, std::uint8_t green,
                                       std::uint8_t blue) {
    std::vector<std::uint8_t> rgba(side * side * 4);
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = red;
        rgba[i + 1] = green;
        rgba[i + 2] = blue;
        rgba[i + 3] = 255;
    }
    return rgba;
}

// A 512 × 512 opaque icon that lives as long as the program, as icons must.
const std::vector<std::uint8_t>& icon_pixels() {
    static const std::vector<std::uint8_t> pixels = solid_pixels(512, 20, 2, 25);
    return pixels;
}

bool geometry_is(const std::string& window, XGeometry expected) {
    return window_geometry(window) == expected;
}

bool size_is(const std::string& window, int width, int height) {
    const auto geometry = window_geometry(window);
    return geometry && geometry->width == width && geometry->height == height;
}

TEST_F(GtkBackendTest, FramelessWindowHasItsTitleAndIconAndNoFrame) {
    ASSERT_NO_FATAL_FAILURE(start());
    auto description = frameless_window("frameless", "/");
    description.icon = *Icon::from_static_rgba(icon_pixels(), 512, 512);
    ASSERT_NO_FATAL_FAILURE(open(description));

    EXPECT_EQ(window_property(m_window_id, "_NET_WM_NAME"),
              "_NET_WM_NAME(UTF8_STRING) = \"" + description.title + "\"");
    EXPECT_EQ(window_property(m_window_id, "_NET_FRAME_EXTENTS"),
              "_NET_FRAME_EXTENTS(CARDINAL) = 0, 0, 0, 0");
    // Task bars read this property. The 512 × 512 picture is too large for it, so it holds the
    // picture at 256 × 256; the first two values are the first icon's width and height.
    EXPECT_EQ(run_x_tool("xprop", {"-id", m_window_id, "-f", "_NET_WM_ICON", "32c", "-len", "16",
                                   "_NET_WM_ICON"}),
              "_NET_WM_ICON(CARDINAL) = 256, 256\n");
    EXPECT_EQ(m_window->is_decorated(), false);
    EXPECT_EQ(m_window->is_visible(), true);
}

TEST_F(GtkBackendTest, AnIconsSmallerCopyIsWhatTheWindowGivesTaskBars) {
    // The copy's pixels differ from the icon's, so the property shows which picture it holds:
    // after the copy's width and height comes its first pixel as one ARGB value.
    static const std::vector<std::uint8_t> copy_pixels = solid_pixels(256, 200, 100, 50);
    ASSERT_NO_FATAL_FAILURE(start());
    auto description = frameless_window("icon copy", "/");
    description.icon = *Icon::from_static_rgba(icon_pixels(), 512, 512);
    ASSERT_TRUE(description.icon->set_smaller_copy(copy_pixels, 256, 256).has_value());
    ASSERT_NO_FATAL_FAILURE(open(description));

    const std::uint32_t copy_argb = 0xFFU << 24 | 200U << 16 | 100U << 8 | 50U;
    EXPECT_EQ(run_x_tool("xprop", {"-id", m_window_id, "-f", "_NET_WM_ICON", "32c", "-len", "24",
                                   "_NET_WM_ICON"}),
              "_NET_WM_ICON(CARDINAL) = 256, 256, " + std::to_string(copy_argb) + "\n");
}

TEST_F(GtkBackendTest, ClientAreaHasTheLogicalSizeAndNeverGoesBelowTheMinimum) {
    ASSERT_NO_FATAL_FAILURE(open(frameless_window("sizes", "/")));
    ASSERT_TRUE(pump_until([&] { return size_is(m_window_id, 1440, 900); }, wait_limit))
        << "client area: " << window_geometry(m_window_id).value_or(XGeometry{}).width;
    EXPECT_EQ(m_window->inner_size(), (PhysicalSize{1440, 900}));
    EXPECT_EQ(m_window->scale_factor(), 1.0);
    ASSERT_TRUE(pump_until([&] { return !events<window_event::Resized>().empty(); }, wait_limit));
    EXPECT_EQ(events<window_event::Resized>().back().size, (PhysicalSize{1440, 900}));

    // What the user (here: xdotool, through the window manager) asks for, and what the
    // window becomes: never narrower than 900 or lower than 600.
    struct Case {
        int asked_width;
        int asked_height;
        std::uint32_t width;
        std::uint32_t height;
    };
    const Case cases[] = {
        {1000, 700, 1000, 700},
        {400, 300, 900, 600},
        {800, 1000, 900, 1000},
        {1200, 500, 1200, 600},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(std::to_string(test.asked_width) + " × " + std::to_string(test.asked_height));
        ASSERT_TRUE(
            run_x_tool("xdotool", {"windowsize", m_window_id, std::to_string(test.asked_width),
                                   std::to_string(test.asked_height)}));
        const PhysicalSize expected{test.width, test.height};
        EXPECT_TRUE(pump_until(
            [&] {
                return size_is(m_window_id, static_cast<int>(test.width),
                               static_cast<int>(test.height)) &&
                       m_window->inner_size() == expected &&
                       events<window_event::Resized>().back().size == expected;
            },
            wait_limit))
            << "inner size " << m_window->inner_size()->width << " × "
            << m_window->inner_size()->height;
    }
}

// What the window manager itself records of the states. The backend's side of the same
// operations, with their reports, is in the window contract (window_contract_test.cpp).
TEST_F(GtkBackendTest, TheWindowManagerRecordsMaximisedAndMinimisedStates) {
    ASSERT_NO_FATAL_FAILURE(open(frameless_window("states", "/")));
    // The window counts as maximised from the request; what the window manager records comes
    // with its answer, the state's report.
    const auto maximized_reported = [&](bool maximized) {
        const auto reports = events<window_event::MaximizedChanged>();
        return !reports.empty() && reports.back().maximized == maximized;
    };
    ASSERT_TRUE(m_window->maximize().has_value());
    EXPECT_EQ(m_window->is_maximized(), true);
    EXPECT_TRUE(pump_until([&] { return maximized_reported(true); }, wait_limit));
    const auto state = window_property(m_window_id, "_NET_WM_STATE");
    ASSERT_TRUE(state.has_value());
    EXPECT_NE(state->find("_NET_WM_STATE_MAXIMIZED_VERT"), std::string::npos) << *state;
    EXPECT_NE(state->find("_NET_WM_STATE_MAXIMIZED_HORZ"), std::string::npos) << *state;

    ASSERT_TRUE(m_window->unmaximize().has_value());
    EXPECT_EQ(m_window->is_maximized(), false);
    EXPECT_TRUE(pump_until([&] { return maximized_reported(false); }, wait_limit));
    ASSERT_TRUE(m_window->minimize().has_value());
    EXPECT_TRUE(pump_until([&] { return m_window->is_minimized() == true; }, wait_limit));
    const auto hidden = window_property(m_window_id, "_NET_WM_STATE");
    ASSERT_TRUE(hidden.has_value());
    EXPECT_NE(hidden->find("_NET_WM_STATE_HIDDEN"), std::string::npos) << *hidden;
}

// Maximises and restores asked for before the window manager answered the first: the window
// answers the state last asked for at every report until the window manager has carried it out,
// and ends in it.
TEST_F(GtkBackendTest, MaximisesAndRestoresAskedForInARowEndInTheLastOne) {
    ASSERT_NO_FATAL_FAILURE(open(frameless_window("toggles", "/")));
    std::vector<bool> answered; // what is_maximized() said at each report of the state
    m_on_event = [&](const WindowEvent& event) {
        if (std::holds_alternative<window_event::MaximizedChanged>(event)) {
            answered.push_back(m_window->is_maximized().value_or(false));
        }
    };
    const auto maximized_on_screen = [&] {
        const auto state = window_property(m_window_id, "_NET_WM_STATE");
        return state && state->find("_NET_WM_STATE_MAXIMIZED_VERT") != std::string::npos;
    };
    struct Case {
        const char* name;
        std::vector<bool> asked; // true: maximise, false: restore
    };
    // Each case starts where the one before ended.
    const Case cases[] = {
        {"maximise, restore, maximise", {true, false, true}},
        {"restore, maximise, restore", {false, true, false}},
        {"maximise, restore", {true, false}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const bool last = test.asked.back();
        answered.clear();
        for (const bool maximize : test.asked) {
            ASSERT_TRUE((maximize ? m_window->maximize() : m_window->unmaximize()).has_value());
        }
        EXPECT_EQ(m_window->is_maximized(), last);
        EXPECT_TRUE(pump_until(
            [&] {
                return !answered.empty() &&
                       events<window_event::MaximizedChanged>().back().maximized == last &&
                       maximized_on_screen() == last;
            },
            wait_limit));
        // Any answer still to come comes in this time.
        pump_for(std::chrono::milliseconds(500));
        EXPECT_EQ(maximized_on_screen(), last);
        EXPECT_EQ(m_window->is_maximized(), last);
        EXPECT_EQ(std::ranges::count(answered, !last), 0)
            << "the window answered the state asked for before the last";
    }
    // No request of the shell's is left standing over what the user then does.
    ASSERT_TRUE(request_maximized(m_window_id, true));
    EXPECT_TRUE(pump_until(
        [&] { return maximized_on_screen() && m_window->is_maximized() == true; }, wait_limit));
}

// A window manager that does not maximise this window (one that cannot be resized) never
// answers the request: the window goes back to answering its real state once the wait for the
// answer is over, rather than saying for good that it is maximised.
TEST_F(GtkBackendTest, AMaximiseTheWindowManagerNeverAnswersEnds) {
    auto description = frameless_window("unanswered", "/");
    description.resizable = false;
    ASSERT_NO_FATAL_FAILURE(open(description));
    const auto maximized_on_screen = [&] {
        const auto state = window_property(m_window_id, "_NET_WM_STATE");
        return state && state->find("_NET_WM_STATE_MAXIMIZED_VERT") != std::string::npos;
    };
    ASSERT_TRUE(m_window->maximize().has_value());
    EXPECT_EQ(m_window->is_maximized(), true);
    // Asked for while the first is on its way: it waits for the first's answer.
    ASSERT_TRUE(m_window->unmaximize().has_value());
    ASSERT_TRUE(m_window->maximize().has_value());
    EXPECT_TRUE(pump_until([&] { return m_window->is_maximized() == false; }, wait_limit))
        << "the unanswered request still stands";
    EXPECT_FALSE(maximized_on_screen());
    EXPECT_TRUE(events<window_event::MaximizedChanged>().empty());

    // A new request is asked for again, and ends the same way.
    ASSERT_TRUE(m_window->maximize().has_value());
    EXPECT_EQ(m_window->is_maximized(), true);
    EXPECT_TRUE(pump_until([&] { return m_window->is_maximized() == false; }, wait_limit));
}

TEST_F(GtkBackendTest, AWindowPlacedWhileHiddenAppearsOnceAlreadyInPlace) {
    ASSERT_NO_FATAL_FAILURE(start());
    const auto screen = screen_geometry();
    ASSERT_TRUE(screen.has_value());
    struct Case {
        const char* name;
        bool maximized;
        XGeometry first_seen; // the frame, which has no border here
    };
    const Case cases[] = {
        {"placed", false, {300, 200, 1000, 700}},
        {"maximised", true, {0, 0, screen->width, screen->height}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        tarnwick::testing::TopLevelWatcher watcher;
        ASSERT_TRUE(watcher.watching());
        // The page says when it runs: by then the hidden window has been made, filled and laid
        // out, each a moment at which a window shown too early would appear.
        const std::string page = std::string("/hidden-") + test.name;
        serve(page, page_with_script("report('" + page + "-ran', {});"));
        const auto description = frameless_window(std::string("hidden-") + test.name, page);
        m_events.clear();
        ASSERT_NO_FATAL_FAILURE(create_hidden(description));
        ASSERT_FALSE(wait_for_report(page + "-ran").is_null());
        EXPECT_FALSE(find_window(description.title).has_value());
        EXPECT_EQ(m_window->is_visible(), false);

        ASSERT_TRUE(m_window->set_outer_position({300, 200}));
        ASSERT_TRUE(m_window->set_inner_size({1000, 700}));
        if (test.maximized) {
            ASSERT_TRUE(m_window->maximize());
        }
        ASSERT_TRUE(m_window->show());
        ASSERT_TRUE(m_window->set_focus());
        std::optional<std::string> shown;
        ASSERT_TRUE(pump_until(
            [&] {
                shown = find_window(description.title);
                return shown && geometry_is(*shown, test.first_seen);
            },
            wait_limit));
        // The window manager makes the window active as the last step of taking it on, and
        // the window has reported its place by then.
        ASSERT_TRUE(pump_until(
            [&] { return active_window() == shown && !events<window_event::Moved>().empty(); },
            wait_limit));
        const auto top_level = watcher.top_level_of(*shown);
        ASSERT_TRUE(top_level.has_value());
        const auto appearance = watcher.appearance_of(*top_level);
        ASSERT_TRUE(appearance.at_first_map.has_value());
        EXPECT_EQ(appearance.at_first_map, test.first_seen);
        for (const auto& later : appearance.after_map) {
            EXPECT_EQ(later, test.first_seen) << "the window moved after it appeared";
        }
        // The window was never anywhere else on the screen, so no report may name another
        // place: neither the screen's corner, where a window manager that is still framing the
        // window leaves it a moment, nor, when it appears maximised, the place it was given
        // while hidden. Either would count as a move by the user.
        const auto moves = events<window_event::Moved>();
        EXPECT_FALSE(moves.empty());
        for (const auto& move : moves) {
            EXPECT_EQ(move.position, (PhysicalPosition{test.first_seen.x, test.first_seen.y}))
                << "a report of " << move.position.x << "," << move.position.y;
        }

        if (test.maximized) {
            // Un-maximising returns it to the place and size it was given before.
            EXPECT_EQ(m_window->is_maximized(), true);
            ASSERT_TRUE(m_window->unmaximize());
            EXPECT_TRUE(pump_until(
                [&] {
                    return geometry_is(*shown, {300, 200, 1000, 700});
                },
                wait_limit));
        }
        m_window.reset();
        pump_for(100ms);
    }
}

TEST_F(GtkBackendTest, TheScreenIsTheOneMonitor) {
    ASSERT_NO_FATAL_FAILURE(open(frameless_window("monitors", "/")));
    const auto screen = screen_geometry();
    ASSERT_TRUE(screen.has_value());
    const auto monitors = m_window->available_monitors();
    ASSERT_THAT(monitors, test_support::IsOk());
    ASSERT_EQ(monitors->size(), 1U);
    EXPECT_EQ(monitors->front().position, (PhysicalPosition{0, 0}));
    EXPECT_EQ(monitors->front().size, (PhysicalSize{static_cast<std::uint32_t>(screen->width),
                                                    static_cast<std::uint32_t>(screen->height)}));
    EXPECT_EQ(monitors->front().scale_factor, 1.0);
}

TEST_F(GtkBackendTest, InvalidSizesAreRefusedBeforeAnyWindowExists) {
    ASSERT_NO_FATAL_FAILURE(start());
    struct Case {
        const char* name;
        LogicalSize size;
        std::optional<LogicalSize> minimum;
        const char* message;
    };
    const Case cases[] = {
        {"zero width",
         {0, 900},
         std::nullopt,
         "invalid window size: the width 0 is not a size a window can have"},
        {"negative height",
         {1440, -5},
         std::nullopt,
         "invalid window size: the height -5 is not a size a window can have"},
        {"not a number",
         {1440, std::nan("")},
         std::nullopt,
         "invalid window size: the height nan is not a size a window can have"},
        {"zero minimum",
         {1440, 900},
         LogicalSize{900, 0},
         "invalid window size: the minimum height 0 is not a size a window can have"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        auto description = frameless_window(std::string("invalid-") + test.name, "/");
        description.inner_size = test.size;
        description.min_inner_size = test.minimum;
        const auto window = m_backend->create_window(description, {});
        EXPECT_THAT(window, test_support::ErrorIs(test.message));
        pump_for(100ms);
        EXPECT_FALSE(find_window(description.title).has_value());
    }
}

} // namespace
} // namespace shell::gtk::testing
