// The window contract against the GTK backend on the test display (Xvfb and openbox): what the
// system says of a window is read from outside the process, as a user's tools would.

#include "shell/gtk/backend.h"
#include "tests/shell/contract/window_contract.h"
#include "tests/shell/gtk/display_tools.h"
#include "tests/shell/gtk/gtk_test_fixture.h"
#include "tests/support/http_server.h"

#include <glib.h>

namespace shell::contract {
namespace {

using tarnwick::testing::find_window;
using tarnwick::testing::window_property;

// Runs the shared window contract on real GTK windows. Windows come from create(), which opens one
// backend on first use and points each window at a page from a local HTTP server. The system_
// methods then look a window up by its title with the X tools instead of asking the backend, so
// that the two accounts can be compared. unavailable() has to be asked first, because create()
// uses the server without checking that it started.
class GtkMaker final : public WindowMaker {
public:
    GtkMaker() {
        gtk::testing::use_private_user_folders();
        // A failed start leaves m_server null, which unavailable() turns into a reason and the
        // destructor skips.
        if (auto server =
                tarnwick::testing::HttpServer::start({{"/", gtk::testing::page_with_script("")}})) {
            m_server = std::move(*server);
        }
    }

    ~GtkMaker() override {
        if (m_server) {
            m_server->stop();
        }
    }

    std::optional<std::string> unavailable() const override {
        if (!m_server) {
            return "the test server did not start";
        }
        return std::nullopt;
    }

    Result<std::unique_ptr<WindowBackend>> create(const WindowDescription& description,
                                                  WindowCallbacks callbacks) override {
        // Later windows share this backend. A failed opening leaves m_backend null, so the next
        // call tries again.
        if (!m_backend) {
            auto opened = gtk::backend_factory()("org.example.ShellContractTest");
            if (!opened) {
                return std::unexpected(opened.error());
            }
            m_backend = std::move(*opened);
        }
        // The description is const, so a copy takes the server's URL in place of the one given.
        auto with_page = description;
        with_page.url = m_server->url("/");
        return m_backend->create_window(with_page, std::move(callbacks));
    }

    bool pump_until(const std::function<bool()>& condition,
                    std::chrono::milliseconds limit) override {
        return tarnwick::testing::pump_until(condition, limit);
    }

    // The test display has no scale of its own.
    double scale() const override { return 1; }

    bool has_own_system() const override { return true; }

    std::optional<bool> system_draws_frame(const WindowBackend&,
                                           const WindowDescription& description) override {
        const auto window = find_window(description.title);
        if (!window) {
            return std::nullopt;
        }
        const auto extents = window_property(*window, "_NET_FRAME_EXTENTS");
        // No value means that the question could not be answered. Without the prefix check, a
        // message that the property is missing would differ from the four zeros below and count as
        // a frame.
        if (!extents || !extents->starts_with("_NET_FRAME_EXTENTS(CARDINAL) = ")) {
            return std::nullopt;
        }
        // The numbers are the left, right, top and bottom borders: 1, 1, 20, 5 gives true.
        return *extents != "_NET_FRAME_EXTENTS(CARDINAL) = 0, 0, 0, 0";
    }

    // Reads the geometry first and then handles pending events without blocking, for at most 100
    // rounds, so that a steady flow of events cannot hold the test here.
    std::optional<std::pair<PhysicalPosition, PhysicalSize>>
    system_geometry(const WindowBackend&, const WindowDescription& description) override {
        const auto window = find_window(description.title);
        if (!window) {
            return std::nullopt;
        }
        const auto geometry = tarnwick::testing::window_geometry(*window);
        if (!geometry) {
            return std::nullopt;
        }
        // What the X server sent this process before it answered the tools is handled before
        // the backend's view is compared with the system's.
        for (int round = 0; round < 100 && g_main_context_iteration(nullptr, FALSE) != FALSE;
             ++round) {
        }
        return std::pair{PhysicalPosition{geometry->x, geometry->y},
                         PhysicalSize{static_cast<std::uint32_t>(geometry->width),
                                      static_cast<std::uint32_t>(geometry->height)}};
    }

    bool system_has_window(const WindowDescription& description) override {
        return find_window(description.title).has_value();
    }

    void system_asks_to_close(const WindowBackend&, const WindowDescription& description) override {
        std::optional<std::string> window;
        // A new window may take a moment to reach the screen, so this waits for it and keeps the
        // identifier found for the request below.
        tarnwick::testing::pump_until(
            [&] {
                window = find_window(description.title);
                return window.has_value();
            },
            contract::patience);
        ASSERT_TRUE(window.has_value()) << "no window titled " << description.title;
        ASSERT_TRUE(tarnwick::testing::request_close(*window));
    }

private:
    std::unique_ptr<tarnwick::testing::HttpServer> m_server;
    std::unique_ptr<Backend> m_backend;
};

INSTANTIATE_TEST_SUITE_P(Gtk, WindowContract,
                         ::testing::Values(ContractBackend{
                             "OnTheTestDisplay", [] { return std::make_unique<GtkMaker>(); }}),
                         ContractBackend::name_of);

} // namespace
} // namespace shell::contract
