/*
 * Gives tests of real GTK windows their common ground. SetUp points the user folders at a
 * temporary one and starts the page server; create opens the backend if needed and makes the
 * window, and open also waits until the display lists it. The window's callbacks fill m_events and
 * m_requests while a test waits through pump_until, so what a test reads there depends on how long
 * it has pumped.
 */
#include "tests/shell/gtk/gtk_test_fixture.h"

#include "shell/gtk/backend.h"
#include "tests/support/process_runner.h"
#include "tests/support/result_matchers.h"

#include <cstdlib>
#include <unistd.h>

namespace shell::gtk::testing {

using tarnwick::testing::HttpResponse;
using tarnwick::testing::HttpServer;

// The script shares one strict-mode element with the helpers, so it can call them directly, and a
// literal closing script tag in it would end the element early. reportText keeps the original
// JSON.stringify for pages that replace it. attempt turns undefined into text because
// JSON.stringify drops undefined members.
HttpResponse page_with_script(const std::string& script) {
    return {"text/html; charset=utf-8",
            "<!doctype html><html><head><meta charset=\"utf-8\"><title>test page</title></head>"
            "<body><p>test page</p><script>\n"
            "\"use strict\";\n"
            "const reportText = JSON.stringify;\n"
            "function report(path, value) {\n"
            "  return fetch(path + \"?\" + encodeURIComponent(reportText(value)));\n"
            "}\n"
            "async function attempt(command) {\n"
            "  try {\n"
            "    const value = await window.__SHELL_TEST_BRIDGE__.invoke(command);\n"
            "    return { resolved: value === undefined ? \"undefined\" : value };\n"
            "  } catch (error) {\n"
            "    return { rejected: String(error && error.message), isError: error instanceof "
            "Error };\n"
            "  }\n"
            "}\n" +
                script + "\n</script></body></html>"};
}

// The process id keeps test programs sharing a display apart, but the same word twice in one
// process gives the same title: "bridge" in process 4242 is always "shell-gtk-bridge-4242".
std::string unique_title(const std::string& what) {
    return "shell-gtk-" + what + "-" + std::to_string(::getpid());
}

std::filesystem::path use_private_user_folders() {
    // Removed when the process ends; GLib reads the variables and the folders' file once, so
    // one set serves all.
    static const tarnwick::testing::TemporaryFolder home;
    const auto downloads = home.path() / "downloads";
    ::setenv("XDG_DATA_HOME", (home.path() / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home.path() / "config").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home.path() / "cache").c_str(), 1);
    std::filesystem::create_directories(downloads);
    // GLib takes the download folder from this file in the config folder, not from an environment
    // variable.
    tarnwick::testing::write_file(home.path() / "config" / "user-dirs.dirs",
                                  "XDG_DOWNLOAD_DIR=\"" + downloads.string() + "\"\n");
    return downloads;
}

void GtkBackendTest::SetUp() {
    use_private_user_folders();
    auto server = HttpServer::start({{"/", page_with_script("")}});
    ASSERT_TRUE(server.has_value()) << server.error();
    m_server = std::move(*server);
}

void GtkBackendTest::serve(const std::string& path, HttpResponse response) {
    m_server->set_route(path, std::move(response));
}

void GtkBackendTest::TearDown() {
    // The callbacks write to members declared after m_window, which would be destroyed before it,
    // so the window must go here, and before the backend that made it.
    m_window.reset();
    m_backend.reset();
    // The server is null when SetUp failed to start it, and TearDown still runs then.
    if (m_server) {
        m_server->stop();
    }
}

void GtkBackendTest::start() {
    if (!m_backend) {
        auto backend = backend_factory()("org.example.ShellGtkTest");
        ASSERT_THAT(backend, test_support::IsOk());
        m_backend = std::move(*backend);
    }
}

WindowDescription GtkBackendTest::frameless_window(const std::string& what,
                                                   const std::string& path) {
    WindowDescription description;
    description.label = "main";
    description.url = m_server->url(path);
    description.title = unique_title(what);
    description.inner_size = {1440, 900};
    description.min_inner_size = LogicalSize{900, 600};
    description.decorated = false;
    // This must be the name that attempt uses in page_with_script, or its calls find no bridge.
    description.page_bridge_global = "__SHELL_TEST_BRIDGE__";
    return description;
}

void GtkBackendTest::create(const WindowDescription& description) {
    // A failed ASSERT returns only from the function it stands in; the wrapper makes this one stop
    // too.
    ASSERT_NO_FATAL_FAILURE(start());
    WindowCallbacks callbacks{
        .on_event =
            [this](const WindowEvent& event) {
                m_events.push_back(event);
                // The event is recorded first, so the hook already finds it in m_events.
                if (m_on_event) {
                    m_on_event(event);
                }
            },
        .on_page_request =
            [this](const PageRequest& request, const PageReply& reply) {
                m_requests.push_back(request);
                reply(answer(request));
            },
    };
    auto window = m_backend->create_window(description, std::move(callbacks));
    ASSERT_THAT(window, test_support::IsOk());
    // A second call replaces the earlier window only once the new one exists; the recorded events
    // and requests stay until the test clears them.
    m_window = std::move(*window);
    // The backend creates windows hidden; the shell shows them, as the test does here.
    if (description.visible) {
        ASSERT_TRUE(m_window->show().has_value());
        if (description.focused) {
            ASSERT_TRUE(m_window->set_focus().has_value());
        }
    }
}

void GtkBackendTest::create_hidden(const WindowDescription& description) {
    auto hidden = description;
    // This also skips the focus request, which create makes only for a visible window.
    hidden.visible = false;
    ASSERT_NO_FATAL_FAILURE(create(hidden));
}

void GtkBackendTest::open(const WindowDescription& description) {
    ASSERT_NO_FATAL_FAILURE(create(description));
    std::optional<std::string> found;
    ASSERT_TRUE(tarnwick::testing::pump_until(
        [&] {
            // The search goes by title alone, so the description needs one from unique_title, and
            // a hidden window would run into the time limit.
            found = tarnwick::testing::find_window(description.title);
            return found.has_value();
        },
        wait_limit))
        << "no window titled " << description.title << " appeared";
    m_window_id = *found;
}

nlohmann::json GtkBackendTest::wait_for_report(const std::string& path) {
    std::optional<std::string> target;
    tarnwick::testing::pump_until(
        [&] {
            // The question mark ends the path, so a wait for "/told" is not met by "/told-next?".
            // The zero timeout returns at once, leaving the waiting to pump_until.
            target = m_server->wait_for_request(path + "?", 0ms);
            return target.has_value();
        },
        wait_limit);
    return target ? tarnwick::testing::decode_report(*target) : nlohmann::json();
}

Result<std::string> GtkBackendTest::answer(const PageRequest& request) {
    if (request.command.starts_with("resolve:")) {
        // Drops the 8 characters of "resolve:" and passes the rest on unchecked, so a test can
        // also send text that is not JSON. A bare "resolve:" gives empty text, which the page
        // receives as null.
        return request.command.substr(8);
    }
    if (request.command.starts_with("reject:")) {
        return fail(request.command.substr(7));
    }
    return fail("refused " + request.command);
}

} // namespace shell::gtk::testing
