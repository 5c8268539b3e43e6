// The pointer on a frameless window: a page's request to move the window, and the resize
// border along its edges. The pointer is driven with xdotool, as a user would move it.

#include "tests/shell/gtk/gtk_test_fixture.h"

namespace shell::gtk::testing {
namespace {

using tarnwick::testing::pump_for;
using tarnwick::testing::pump_until;
using tarnwick::testing::run_x_tool;
using tarnwick::testing::window_geometry;
using tarnwick::testing::XGeometry;

bool xdotool(const std::vector<std::string>& arguments) {
    return run_x_tool("xdotool", arguments).has_value();
}

class PointerTest : public GtkBackendTest {
protected:
    // Opens a frameless window at 200, 150 whose page reports every press it sees, numbered
    // from 1 ("/pressed-1"), once it is ready to ("/ready"): once a page command of its has
    // been answered, when the shell has handled its commit too. The server holds the page back
    // for the delay, and the window is placed meanwhile.
    void open_at_known_place(std::chrono::milliseconds delay = 0ms) {
        auto page =
            page_with_script("let presses = 0;\n"
                             "document.addEventListener('mousedown', (event) => {\n"
                             "  presses += 1;\n"
                             "  report('/pressed-' + presses, { x: event.clientX, y: "
                             "event.clientY });\n"
                             "});\n"
                             "attempt('resolve:\"ready\"').then(() => report('/ready', {}));");
        page.delay = delay;
        serve("/", page);
        ASSERT_NO_FATAL_FAILURE(open(frameless_window("pointer", "/")));
        ASSERT_TRUE(m_window->set_outer_position({200, 150}).has_value());
        ASSERT_TRUE(pump_until(
            [&] {
                return window_geometry(m_window_id) == XGeometry{200, 150, 1440, 900};
            },
            wait_limit));
        if (delay == 0ms) {
            ASSERT_FALSE(wait_for_report("/ready").is_null());
        }
    }

    // Holds the primary button at the point and drags by (120, 80): the window follows when
    // the press started a move.
    void drag_from(int x, int y) {
        ASSERT_TRUE(xdotool({"mousemove", std::to_string(x), std::to_string(y), "mousedown", "1"}));
        ASSERT_NO_FATAL_FAILURE(wait_until_the_window_follows(1, 1));
        for (int step = 0; step < 4; ++step) {
            ASSERT_TRUE(xdotool({"mousemove_relative", "--", "30", "20"}));
            pump_for(100ms);
        }
        ASSERT_TRUE(xdotool({"mouseup", "1"}));
    }

    // Waits until the window manager has taken over the drag that a press started: nudged by
    // (dx, dy), the pointer takes the window's place or size with it. The pointer ends where
    // it was, and the window as it was.
    void wait_until_the_window_follows(int dx, int dy) {
        const auto before = window_geometry(m_window_id);
        ASSERT_TRUE(before.has_value());
        const auto nudge = [](int x, int y) {
            return xdotool({"mousemove_relative", "--", std::to_string(x), std::to_string(y)});
        };
        ASSERT_TRUE(pump_until(
            [&] {
                if (!nudge(dx, dy)) {
                    return false;
                }
                const bool followed =
                    pump_until([&] { return window_geometry(m_window_id) != before; }, 250ms);
                nudge(-dx, -dy);
                return followed;
            },
            wait_limit));
        ASSERT_TRUE(pump_until([&] { return window_geometry(m_window_id) == before; }, wait_limit));
    }
};

TEST_F(PointerTest, StartDraggingMovesTheWindowOnlyWhileThePrimaryButtonIsHeld) {
    ASSERT_NO_FATAL_FAILURE(open_at_known_place());

    // A quick click: by the time the page's request arrives the button is up again, and the
    // window must not follow the pointer afterwards.
    ASSERT_TRUE(xdotool({"mousemove", "500", "450", "click", "1"}));
    EXPECT_EQ(wait_for_report("/pressed-1"), (nlohmann::json{{"x", 300}, {"y", 300}}));
    ASSERT_TRUE(m_window->start_dragging().has_value());
    // A click where the pointer went reaches the page at the place it has in a window that
    // stayed where it was: a window manager moving the window would have taken the click.
    ASSERT_TRUE(xdotool({"mousemove", "700", "600", "click", "1"}));
    EXPECT_EQ(wait_for_report("/pressed-2"), (nlohmann::json{{"x", 500}, {"y", 450}}));
    EXPECT_EQ(window_geometry(m_window_id), (XGeometry{200, 150, 1440, 900}));
    EXPECT_EQ(m_window->outer_position(), (PhysicalPosition{200, 150}));

    // Held: the window follows the pointer until the button goes up.
    ASSERT_TRUE(xdotool({"mousemove", "500", "450", "mousedown", "1"}));
    EXPECT_EQ(wait_for_report("/pressed-3"), (nlohmann::json{{"x", 300}, {"y", 300}}));
    ASSERT_TRUE(m_window->start_dragging().has_value());
    ASSERT_NO_FATAL_FAILURE(wait_until_the_window_follows(1, 1));
    for (int step = 0; step < 4; ++step) {
        ASSERT_TRUE(xdotool({"mousemove_relative", "--", "30", "20"}));
        pump_for(100ms);
    }
    ASSERT_TRUE(xdotool({"mouseup", "1"}));
    EXPECT_TRUE(pump_until(
        [&] {
            return window_geometry(m_window_id) == XGeometry{320, 230, 1440, 900} &&
                   events<window_event::Moved>().back().position == PhysicalPosition{320, 230};
        },
        wait_limit))
        << "window at " << window_geometry(m_window_id).value_or(XGeometry{}).x << ", "
        << window_geometry(m_window_id).value_or(XGeometry{}).y;
    EXPECT_EQ(m_window->outer_position(), (PhysicalPosition{320, 230}));
    EXPECT_EQ(events<window_event::Moved>().back().position, (PhysicalPosition{320, 230}));
}

TEST_F(PointerTest, BeforeItsFirstDocumentAFramelessWindowMovesFromTheStripAtItsTop) {
    // The server holds the page back: the window shows no document, and so no title bar.
    ASSERT_NO_FATAL_FAILURE(open_at_known_place(4s));
    ASSERT_NO_FATAL_FAILURE(drag_from(500, 160));
    EXPECT_TRUE(pump_until(
        [&] {
            return window_geometry(m_window_id) == XGeometry{320, 230, 1440, 900};
        },
        wait_limit));
    EXPECT_FALSE(m_server->wait_for_request("/ready", 0ms).has_value())
        << "the page came before the test was done with the empty window";

    // Once the page has committed, the strip is the page's: its press reaches the page, and
    // the window stays.
    ASSERT_FALSE(wait_for_report("/ready").is_null());
    ASSERT_TRUE(xdotool({"mousemove", "620", "240", "mousedown", "1"}));
    EXPECT_EQ(wait_for_report("/pressed-1"), (nlohmann::json{{"x", 300}, {"y", 10}}));
    ASSERT_TRUE(xdotool({"mousemove_relative", "--", "30", "20"}));
    pump_for(300ms);
    ASSERT_TRUE(xdotool({"mouseup", "1"}));
    EXPECT_EQ(window_geometry(m_window_id), (XGeometry{320, 230, 1440, 900}));
}

TEST_F(PointerTest, TheBorderOfAFramelessWindowResizesIt) {
    ASSERT_NO_FATAL_FAILURE(open_at_known_place());
    // The window spans 200..1639 × 150..1049 on the screen; its border is 4 pixels thick.
    struct Case {
        const char* name;
        int press_x;
        int press_y;
        int move_x;
        int move_y;
        XGeometry expected;
    };
    const Case cases[] = {
        {"right edge", 1637, 600, 100, 0, {200, 150, 1540, 900}},
        {"bottom edge", 900, 1047, 0, 60, {200, 150, 1540, 960}},
        {"bottom right corner", 1737, 1107, -140, -60, {200, 150, 1400, 900}},
        {"left edge", 202, 600, 50, 0, {250, 150, 1350, 900}},
        {"top left corner, stopped by the minimum size", 252, 152, 600, 400, {700, 450, 900, 600}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        ASSERT_TRUE(xdotool({"mousemove", std::to_string(test.press_x),
                             std::to_string(test.press_y), "mousedown", "1"}));
        ASSERT_NO_FATAL_FAILURE(
            wait_until_the_window_follows(test.move_x > 0 ? 1 : (test.move_x < 0 ? -1 : 0),
                                          test.move_y > 0 ? 1 : (test.move_y < 0 ? -1 : 0)));
        ASSERT_TRUE(xdotool({"mousemove_relative", "--", std::to_string(test.move_x),
                             std::to_string(test.move_y)}));
        pump_for(100ms);
        ASSERT_TRUE(xdotool({"mouseup", "1"}));
        EXPECT_TRUE(
            pump_until([&] { return window_geometry(m_window_id) == test.expected; }, wait_limit))
            << "window is " << window_geometry(m_window_id).value_or(XGeometry{}).x << ", "
            << window_geometry(m_window_id).value_or(XGeometry{}).y << ", "
            << window_geometry(m_window_id).value_or(XGeometry{}).width << " × "
            << window_geometry(m_window_id).value_or(XGeometry{}).height;
    }
    // Presses on the border belong to the window, not to the page; a press inside the page
    // reaches it.
    EXPECT_FALSE(m_server->wait_for_request("/pressed-", 0ms).has_value());
    ASSERT_TRUE(xdotool({"mousemove", "1000", "700", "click", "1"}));
    const auto pressed = wait_for_report("/pressed-1");
    EXPECT_EQ(pressed, (nlohmann::json{{"x", 300}, {"y", 250}}));
}

} // namespace
} // namespace shell::gtk::testing
