#pragma once

// A fixture for real-window tests of the GTK backend in this process: a private set of
// per-user folders, a loopback HTTP server for the pages, the backend, and one window whose
// events and page requests are recorded.

#include "shell/core/backend.h"
#include "tests/shell/gtk/display_tools.h"
#include "tests/support/http_server.h"
#include "tests/support/window_events.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace shell::gtk::testing {

using namespace std::chrono_literals;

// How long a test waits for the display, the window manager or a page before it fails.
inline constexpr auto wait_limit = 20s;

// A page whose body holds the script; report(path, value) sends a value back to the test as
// "/path?<JSON>", and attempt(command) invokes a command and describes how its promise settled.
tarnwick::testing::HttpResponse page_with_script(const std::string& script);

// The title of a window of this test process, unique on the display.
std::string unique_title(const std::string& what);

// Sets XDG_DATA_HOME, XDG_CONFIG_HOME and XDG_CACHE_HOME to a private folder of this process,
// before GLib first reads them, and names a download folder in it, so that nothing lands in the
// user's home; returns that download folder.
std::filesystem::path use_private_user_folders();

class GtkBackendTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Offers the page at the path (the server runs from the start of each test).
    void serve(const std::string& path, tarnwick::testing::HttpResponse response);
    // Opens the backend, if it is not open yet.
    void start();
    // A frameless 1440 × 900 window with a 900 × 600 minimum on the page at the path.
    WindowDescription frameless_window(const std::string& what, const std::string& path);
    // Creates the window, which starts loading its page, and returns at once, before the
    // main loop has run; sets m_window. Requests and events are recorded from then on.
    void create(const WindowDescription& description);
    // Creates the window and leaves it hidden, as the shell's plugins see it.
    void create_hidden(const WindowDescription& description);
    // Creates the window and waits until the display shows it; sets m_window and m_window_id.
    void open(const WindowDescription& description);
    // The first report the page sent to the path, decoded; null when none came in time.
    nlohmann::json wait_for_report(const std::string& path);

    template <typename Event>
    std::vector<Event> events() const {
        return test_support::events<Event>(m_events);
    }

    // How the recorded shell answers a page request: "resolve:<JSON>" resolves with the JSON
    // text, "reject:<message>" rejects with the message, and anything else is refused.
    static Result<std::string> answer(const PageRequest& request);

    std::unique_ptr<tarnwick::testing::HttpServer> m_server;
    std::unique_ptr<Backend> m_backend;
    std::unique_ptr<WindowBackend> m_window;
    std::string m_window_id;
    std::vector<WindowEvent> m_events;
    // What the test does at each event as the window reports it, when set.
    std::function<void(const WindowEvent&)> m_on_event;
    std::vector<PageRequest> m_requests;
};

} // namespace shell::gtk::testing
