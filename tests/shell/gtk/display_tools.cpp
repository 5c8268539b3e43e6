/*
 * Looks at and steers windows on the X display in two ways: by running command line tools and
 * parsing what they print, and over Xlib connections opened here. Window ids travel between the
 * functions as decimal strings, which the Xlib code turns back into numbers. A watcher only learns
 * of what happens after its construction, so it has to exist before the window it is asked about
 * appears. The waiting functions keep this thread's GLib main loop running, so that a window
 * living in the test's own process can go on working meanwhile.
 */
#include "tests/shell/gtk/display_tools.h"

#include "lib/handle/handle.h"
#include "tests/support/process_runner.h"

#include <X11/Xlib.h>
#include <glib.h>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <thread>

namespace tarnwick::testing {

namespace {

// Takes the integer after the first occurrence of the label, skipping the blanks between them:
// "Width: 1440" gives 1440. The search minds case, so "Border width:" does not count as "Width:".
std::optional<int> field(const std::string& text, const std::string& label) {
    const auto at = text.find(label);
    if (at == std::string::npos) {
        return std::nullopt;
    }
    std::istringstream rest(text.substr(at + label.size()));
    int value = 0;
    if (!(rest >> value)) {
        return std::nullopt;
    }
    return value;
}

std::optional<XGeometry> parse_xwininfo(const std::string& text) {
    const auto x = field(text, "Absolute upper-left X:");
    const auto y = field(text, "Absolute upper-left Y:");
    const auto width = field(text, "Width:");
    const auto height = field(text, "Height:");
    // One missing number voids the whole geometry, so a caller never sees a zero that merely
    // stands for an unread field.
    if (!x || !y || !width || !height) {
        return std::nullopt;
    }
    return XGeometry{*x, *y, *width, *height};
}

} // namespace

std::optional<std::string> run_x_tool(const std::string& tool,
                                      const std::vector<std::string>& arguments) {
    ProcessOptions options;
    options.time_limit = std::chrono::seconds(10);
    const auto result = run_process("/usr/bin/" + tool, arguments, options);
    // A tool that fails and one that runs past its ten seconds look the same to the caller.
    if (result.exit_status != 0 || result.timed_out) {
        return std::nullopt;
    }
    return result.standard_output;
}

std::optional<std::string> find_window(const std::string& title) {
    // The name is matched as a regular expression; the anchors keep a window whose longer name
    // merely contains the title from being found.
    const auto found =
        run_x_tool("xdotool", {"search", "--onlyvisible", "--name", "^" + title + "$"});
    if (!found || found->empty()) {
        return std::nullopt;
    }
    // The tool prints one id per line, and the first is taken. Without a line end, find gives npos
    // and the whole text is kept.
    return found->substr(0, found->find('\n'));
}

std::optional<XGeometry> window_geometry(const std::string& window) {
    const auto text = run_x_tool("xwininfo", {"-id", window});
    return text ? parse_xwininfo(*text) : std::nullopt;
}

std::optional<XGeometry> screen_geometry() {
    const auto text = run_x_tool("xwininfo", {"-root"});
    return text ? parse_xwininfo(*text) : std::nullopt;
}

std::optional<std::string> window_property(const std::string& window, const std::string& name) {
    auto text = run_x_tool("xprop", {"-id", window, name});
    // Drops the final line end, so that callers can compare the property with a plain string.
    if (text && text->ends_with('\n')) {
        text->pop_back();
    }
    return text;
}

std::optional<std::string> active_window() {
    // "_NET_ACTIVE_WINDOW(WINDOW): window id # 0x1a00007"
    const auto text = run_x_tool("xprop", {"-root", "_NET_ACTIVE_WINDOW"});
    const auto mark = text ? text->find("# 0x") : std::string::npos;
    if (mark == std::string::npos) {
        return std::nullopt;
    }
    // Skipping two characters leaves "0x1a00007", which base 16 accepts with its prefix; the
    // result is "27262983", comparable with an id from find_window.
    const unsigned long id = std::stoul(text->substr(mark + 2), nullptr, 16);
    // A window manager reports id 0 when no window is active.
    if (id == 0) {
        return std::nullopt;
    }
    return std::to_string(id);
}

namespace {

// Sends the window manager a request about the window, as a pager or task bar does: its first
// value, then the atoms it names, then the source indication.
bool send_window_manager_request(const std::string& window, const char* type, long first,
                                 std::initializer_list<const char*> atoms) {
    // The connection lasts for this one request and is closed by the handle on every return.
    const handle::Handle<Display, XCloseDisplay> display(XOpenDisplay(nullptr));
    if (!display) {
        return false;
    }
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = std::stoul(window);
    event.xclient.message_type = XInternAtom(display.get(), type, False);
    // Format 32 makes the data five longs. The first value and the source take two of them, so at
    // most three atoms fit.
    event.xclient.format = 32;
    std::size_t index = 0;
    event.xclient.data.l[index++] = first;
    for (const char* atom : atoms) {
        event.xclient.data.l[index++] = static_cast<long>(XInternAtom(display.get(), atom, False));
    }
    // The source follows the last atom, so its place depends on the request: index 3 after the two
    // maximised states, index 1 for a close, which names no atoms.
    event.xclient.data.l[index] = 2; // the request comes from a pager or task bar
    // The event goes to the root window with the substructure masks, because that is where a
    // window manager listens for requests. The window itself is only named inside the message.
    const Status sent = XSendEvent(display.get(), DefaultRootWindow(display.get()), False,
                                   SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display.get());
    // True means that the request was sent, not that the window manager has acted on it; callers
    // have to wait for the effect.
    return sent != 0;
}

} // namespace

bool request_close(const std::string& window) {
    // CurrentTime stands in for the time of a user action, as there is none behind this request.
    return send_window_manager_request(window, "_NET_CLOSE_WINDOW", CurrentTime, {});
}

bool request_maximized(const std::string& window, bool maximized) {
    // The action: 1 adds the states, 0 removes them.
    return send_window_manager_request(
        window, "_NET_WM_STATE", maximized ? 1 : 0,
        {"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"});
}

TopLevelWatcher::TopLevelWatcher() : m_display(XOpenDisplay(nullptr)) {
    if (m_display != nullptr) {
        // On the root window this mask reports the creation, configuration and mapping of its
        // direct children, which are the top-level windows.
        XSelectInput(m_display, DefaultRootWindow(m_display), SubstructureNotifyMask);
        // Waits until the server has handled the selection, so that a window created by another
        // connection after the constructor returns is not missed.
        XSync(m_display, False);
    }
}

TopLevelWatcher::~TopLevelWatcher() {
    if (m_display != nullptr) {
        XCloseDisplay(m_display);
    }
}

// Moves the waiting events into m_seen in the order they came. The round trip first brings in what
// the server has already sent. It needs an open display, which appearance_of checks before
// calling.
void TopLevelWatcher::read_events() {
    XSync(m_display, False);
    while (XPending(m_display) > 0) {
        XEvent event{};
        XNextEvent(m_display, &event);
        switch (event.type) {
        case CreateNotify:
            m_seen.push_back({Seen::Kind::Geometry,
                              event.xcreatewindow.window,
                              {event.xcreatewindow.x, event.xcreatewindow.y,
                               event.xcreatewindow.width, event.xcreatewindow.height}});
            break;
        case ConfigureNotify:
            m_seen.push_back({Seen::Kind::Geometry,
                              event.xconfigure.window,
                              {event.xconfigure.x, event.xconfigure.y, event.xconfigure.width,
                               event.xconfigure.height}});
            break;
        case MapNotify:
            m_seen.push_back({Seen::Kind::Mapped, event.xmap.window, {}});
            break;
        default:
            break;
        }
    }
}

std::optional<unsigned long> TopLevelWatcher::top_level_of(const std::string& client) {
    if (m_display == nullptr) {
        return std::nullopt;
    }
    Window window = std::stoul(client);
    const Window root = DefaultRootWindow(m_display);
    // Climbs from parent to parent until the next one is the root. With a client inside a frame,
    // the second step returns the frame; a client directly under the root is returned at once.
    while (true) {
        Window root_return = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(m_display, window, &root_return, &parent, &children, &count) == 0) {
            return std::nullopt;
        }
        // The list of children is not used, but Xlib allocates it on each query and leaves freeing
        // it to the caller.
        if (children != nullptr) {
            XFree(children);
        }
        if (parent == root) {
            return window;
        }
        window = parent;
    }
}

// Replays the whole record on each call, so asking again later gives the earlier events as well as
// the new ones. For a window created at 0,0, moved to 240,90, mapped and then moved to 250,90,
// at_first_map holds 240,90 and after_map holds only 250,90.
TopLevelWatcher::Appearance TopLevelWatcher::appearance_of(unsigned long top_level) {
    Appearance appearance;
    if (m_display == nullptr) {
        return appearance;
    }
    read_events();
    std::optional<XGeometry> last;
    for (const auto& seen : m_seen) {
        if (seen.window != top_level) {
            continue;
        }
        if (seen.kind == Seen::Kind::Mapped) {
            // A later map, as after hiding and showing again, leaves the first geometry as it was.
            if (!appearance.at_first_map) {
                appearance.at_first_map = last;
            }
            continue;
        }
        last = seen.geometry;
        if (appearance.at_first_map) {
            appearance.after_map.push_back(seen.geometry);
        }
    }
    return appearance;
}

nlohmann::json decode_report(std::string_view target) {
    const auto query = target.find('?');
    if (query == std::string_view::npos) {
        return nullptr;
    }
    std::string text;
    for (std::size_t i = query + 1; i < target.size(); ++i) {
        // "%7B" becomes "{": its two digits are read as hexadecimal and skipped along with the
        // sign. A percent sign with fewer than two characters after it is copied as it stands.
        if (target[i] == '%' && i + 2 < target.size()) {
            text.push_back(
                static_cast<char>(std::stoi(std::string(target.substr(i + 1, 2)), nullptr, 16)));
            i += 2;
        } else {
            text.push_back(target[i]);
        }
    }
    // With exceptions turned off, malformed JSON gives a discarded value instead of throwing,
    // whereas a target without a query gives null.
    return nlohmann::json::parse(text, nullptr, false);
}

bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The condition is tested before the deadline, so it is checked at least once even with a
    // limit of zero, and once more after the last rest.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        // What is ready (bounded, as a page may keep sources busy), then a short rest so
        // that checks which run tools do not spin.
        for (int round = 0; round < 100 && g_main_context_iteration(nullptr, FALSE) != FALSE;
             ++round) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

void pump_for(std::chrono::milliseconds time) {
    const auto deadline = std::chrono::steady_clock::now() + time;
    // The limit is double the time only so that the condition, not the limit, normally ends the
    // wait: for 300 ms, the first check past 300 ms does.
    pump_until([&] { return std::chrono::steady_clock::now() > deadline; }, time * 2);
}

} // namespace tarnwick::testing
