#include "tests/shell/gtk/display_tools.h"

#include "lib/handle/handle.h"
#include "tests/support/process_runner.h"

#include <X11/Xlib.h>
#include <glib.h>
#include <memory>
#include <sstream>
#include <thread>

namespace tarnwick::testing {

namespace {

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
    if (result.exit_status != 0 || result.timed_out) {
        return std::nullopt;
    }
    return result.standard_output;
}

std::optional<std::string> find_window(const std::string& title) {
    const auto found =
        run_x_tool("xdotool", {"search", "--onlyvisible", "--name", "^" + title + "$"});
    if (!found || found->empty()) {
        return std::nullopt;
    }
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
    if (text && text->ends_with('\n')) {
        text->pop_back();
    }
    return text;
}

bool request_close(const std::string& window) {
    const handle::Handle<Display, XCloseDisplay> display(XOpenDisplay(nullptr));
    if (!display) {
        return false;
    }
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = std::stoul(window);
    event.xclient.message_type = XInternAtom(display.get(), "_NET_CLOSE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = CurrentTime;
    event.xclient.data.l[1] = 2; // the request comes from a pager or task bar
    const Status sent = XSendEvent(display.get(), DefaultRootWindow(display.get()), False,
                                   SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display.get());
    return sent != 0;
}

nlohmann::json decode_report(std::string_view target) {
    const auto query = target.find('?');
    if (query == std::string_view::npos) {
        return nullptr;
    }
    std::string text;
    for (std::size_t i = query + 1; i < target.size(); ++i) {
        if (target[i] == '%' && i + 2 < target.size()) {
            text.push_back(
                static_cast<char>(std::stoi(std::string(target.substr(i + 1, 2)), nullptr, 16)));
            i += 2;
        } else {
            text.push_back(target[i]);
        }
    }
    return nlohmann::json::parse(text, nullptr, false);
}

bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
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
    pump_until([&] { return std::chrono::steady_clock::now() > deadline; }, time * 2);
}

} // namespace tarnwick::testing
