#pragma once

// What the real-window tests use to look at the X display from outside the window's own
// process, as a user's tools would: xdotool, xwininfo and xprop, and one client message.

#include <chrono>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

// Xlib's connection type, whose header the tests' other files need not see; the reserved name is
// Xlib's own.
struct _XDisplay;

namespace tarnwick::testing {

struct XGeometry {
    int x = 0; // the client area's corner on the screen
    int y = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const XGeometry&, const XGeometry&) = default;
    friend std::ostream& operator<<(std::ostream& out, const XGeometry& geometry) {
        return out << geometry.width << "x" << geometry.height << "+" << geometry.x << "+"
                   << geometry.y;
    }
};

// Runs an X tool from /usr/bin; its standard output, or nullopt when it failed.
std::optional<std::string> run_x_tool(const std::string& tool,
                                      const std::vector<std::string>& arguments);

// The visible window whose name is exactly the title, as xdotool finds it.
std::optional<std::string> find_window(const std::string& title);
// The window's client area as xwininfo reports it.
std::optional<XGeometry> window_geometry(const std::string& window);
// The root window's size.
std::optional<XGeometry> screen_geometry();
// One property of the window as xprop prints it ("_NET_FRAME_EXTENTS(CARDINAL) = 0, 0, 0, 0").
std::optional<std::string> window_property(const std::string& window, const std::string& name);
// The window the window manager names as the active one (_NET_ACTIVE_WINDOW), in the decimal
// form find_window gives; nullopt when there is none.
std::optional<std::string> active_window();
// Asks the window manager to close the window, as a task bar's close does (_NET_CLOSE_WINDOW).
bool request_close(const std::string& window);
// Asks the window manager to maximise or restore the window, as a task bar does (_NET_WM_STATE).
bool request_maximized(const std::string& window, bool maximized);

// Watches, from a connection of its own, how the top-level windows of the screen (the window
// manager's frames) are created, configured and mapped, in the order the X server reports it.
class TopLevelWatcher {
public:
    TopLevelWatcher();
    ~TopLevelWatcher();
    TopLevelWatcher(const TopLevelWatcher&) = delete;
    TopLevelWatcher& operator=(const TopLevelWatcher&) = delete;
    bool watching() const { return m_display != nullptr; }

    // The top-level window that holds the client window: its frame, or itself.
    std::optional<unsigned long> top_level_of(const std::string& client);
    // The geometry the top-level window had when it was first mapped, and every position it
    // was given after that, from the events seen so far.
    struct Appearance {
        std::optional<XGeometry> at_first_map;
        std::vector<XGeometry> after_map;
    };
    Appearance appearance_of(unsigned long top_level);

private:
    void read_events();
    struct Seen {
        enum class Kind { Geometry, Mapped } kind;
        unsigned long window;
        XGeometry geometry;
    };
    ::_XDisplay* m_display = nullptr;
    std::vector<Seen> m_seen;
};

// Decodes a report a test page sent as "/path?<percent-encoded JSON>".
nlohmann::json decode_report(std::string_view target);

// Runs the GLib main loop of this thread until done() holds or the time limit has passed;
// returns whether done() held.
bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit);
// Runs the main loop for the time given, for things that must not happen.
void pump_for(std::chrono::milliseconds time);

} // namespace tarnwick::testing
