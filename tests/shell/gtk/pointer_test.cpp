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

// Lets the window see what the pointer did before the test goes on. The pointer's events
// reach GTK through the X server, with nothing to wait for in between.
void let_events_arrive() {
    pump_for(400ms);
}

bool xdotool(const std::vector<std::string>& arguments) {
    return run_x_tool("xdotool", arguments).has_value();
}

class PointerTest : public GtkBackendTest {
protected:
    // Opens a frameless window at 200, 150 whose page reports every press it sees.
    void open_at_known_place() {
        serve("/",
              page_with_script("document.addEventListener('mousedown', (event) => {\n"
                               "  report('/pressed', { x: event.clientX, y: event.clientY });\n"
                               "});"));
        ASSERT_NO_FATAL_FAILURE(open(frameless_window("pointer", "/")));
        ASSERT_TRUE(m_window->set_outer_position({200, 150}).has_value());
        ASSERT_TRUE(pump_until(
            [&] {
                return window_geometry(m_window_id) == XGeometry{200, 150, 1440, 900};
            },
            wait_limit));
        // The page must be ready to report presses before the pointer acts on it.
        ASSERT_TRUE(pump_until([&] { return m_server->wait_for_request("/", 0ms).has_value(); },
                               wait_limit));
        let_events_arrive();
    }
};

TEST_F(PointerTest, StartDraggingMovesTheWindowOnlyWhileThePrimaryButtonIsHeld) {
    ASSERT_NO_FATAL_FAILURE(open_at_known_place());

    // A quick click: by the time the page's request arrives the button is up again, and the
    // window must not follow the pointer afterwards.
    ASSERT_TRUE(xdotool({"mousemove", "500", "450", "click", "1"}));
    let_events_arrive();
    ASSERT_TRUE(m_window->start_dragging().has_value());
    ASSERT_TRUE(xdotool({"mousemove", "700", "600"}));
    let_events_arrive();
    EXPECT_EQ(window_geometry(m_window_id), (XGeometry{200, 150, 1440, 900}));
    EXPECT_EQ(m_window->outer_position(), (PhysicalPosition{200, 150}));

    // Held: the window follows the pointer until the button goes up.
    ASSERT_TRUE(xdotool({"mousemove", "500", "450", "mousedown", "1"}));
    let_events_arrive();
    ASSERT_TRUE(m_window->start_dragging().has_value());
    let_events_arrive();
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

TEST_F(PointerTest, TheBorderOfAFramelessWindowResizesIt) {
    ASSERT_NO_FATAL_FAILURE(open_at_known_place());
    // The window spans 200..1639 × 150..1049 on the screen.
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
        let_events_arrive();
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
    EXPECT_FALSE(m_server->wait_for_request("/pressed?", 0ms).has_value());
    ASSERT_TRUE(xdotool({"mousemove", "1000", "700", "click", "1"}));
    const auto pressed = wait_for_report("/pressed");
    EXPECT_EQ(pressed, (nlohmann::json{{"x", 300}, {"y", 250}}));
}

} // namespace
} // namespace shell::gtk::testing
