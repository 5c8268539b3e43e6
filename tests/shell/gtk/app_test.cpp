// The shell core on the GTK backend: the event loop, the system's close, and the core's
// answer to page requests, with a real window.

#include "shell/core/app.h"
#include "shell/gtk/backend.h"
#include "tests/shell/gtk/gtk_test_fixture.h"
#include "tests/shell/gtk/web_view_tools.h"
#include "tests/support/result_matchers.h"

#include <glib.h>

namespace shell::gtk::testing {
namespace {

using nlohmann::json;
using tarnwick::testing::HttpServer;
using tarnwick::testing::pump_until;

class GtkAppTest : public ::testing::Test {
protected:
    void SetUp() override { use_private_user_folders(); }

    // The app with one frameless window on the address, whose close and destruction are
    // recorded in m_seen.
    std::unique_ptr<App> build_app(const std::string& url, const std::string& title,
                                   AccessTable access = {}) {
        AppBuilder builder(backend_factory());
        builder.setup([this, url, title](App& running) -> Result<void> {
            WindowBuilder window_builder(running, "main", url);
            window_builder.title(title).inner_size(1440, 900).decorations(false);
            auto window = std::move(window_builder).build();
            if (!window) {
                return std::unexpected(window.error());
            }
            window->on_event([this](const Window&, const WindowEvent& event) {
                if (std::holds_alternative<window_event::CloseRequested>(event)) {
                    m_seen.emplace_back("close requested");
                } else if (std::holds_alternative<window_event::Destroyed>(event)) {
                    m_seen.emplace_back("destroyed");
                }
            });
            return {};
        });
        AppConfig config;
        config.settings.product_name = "Shell test";
        config.settings.version = "1.0.0";
        config.settings.identifier = "org.example.ShellGtkAppTest";
        config.access = std::move(access);
        config.page_bridge_global = "__SHELL_TEST_BRIDGE__";
        auto app = std::move(builder).build(std::move(config));
        EXPECT_THAT(app, test_support::IsOk());
        return app ? std::move(*app) : nullptr;
    }

    void record_run_event(const RunEvent& event) {
        if (std::holds_alternative<run_event::Ready>(event)) {
            m_seen.emplace_back("ready");
        } else {
            m_seen.push_back("exit " + std::to_string(std::get<run_event::Exit>(event).code));
        }
    }

    std::vector<std::string> m_seen;
};

TEST_F(GtkAppTest, TheSystemsCloseDestroysTheWindowAndEndsTheRun) {
    auto server = HttpServer::start({{"/", page_with_script("")}});
    ASSERT_TRUE(server.has_value()) << server.error();
    const auto title = unique_title("system-close");
    auto app = build_app((*server)->url("/"), title);
    ASSERT_NE(app, nullptr);
    const Deadline deadline(*app, 60);

    bool close_sent = false;
    const auto code = app->run_until_exit([&](App&, const RunEvent& event) {
        record_run_event(event);
        if (!std::holds_alternative<run_event::Ready>(event)) {
            return;
        }
        // The window manager closes the window as a task bar would: a request to the window,
        // which the shell grants by destroying it; the last window gone ends the run.
        std::optional<std::string> window;
        pump_until(
            [&] {
                window = tarnwick::testing::find_window(title);
                return window.has_value();
            },
            wait_limit);
        close_sent = window && tarnwick::testing::request_close(*window);
    });

    EXPECT_TRUE(close_sent);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(m_seen,
              (std::vector<std::string>{"ready", "close requested", "destroyed", "exit 0"}));
    EXPECT_FALSE(tarnwick::testing::find_window(title).has_value());
    EXPECT_FALSE(app->window("main").has_value());
}

TEST_F(GtkAppTest, PageRequestsGetTheShellsRefusal) {
    auto server = HttpServer::start({{"/", page_with_script(R"JS(
(async () => {
  await report("/report", {
    unknown: await attempt("x"),
    close: await attempt("plugin:window|close"),
  });
})();
)JS")}});
    ASSERT_TRUE(server.has_value()) << server.error();
    auto app = build_app((*server)->url("/"), unique_title("refusal"));
    ASSERT_NE(app, nullptr);
    const Deadline deadline(*app, 60);

    std::optional<std::string> report;
    const auto code = app->run_until_exit([&](App& running, const RunEvent& event) {
        record_run_event(event);
        if (!std::holds_alternative<run_event::Ready>(event)) {
            return;
        }
        pump_until(
            [&] {
                report = (*server)->wait_for_request("/report?", 0ms);
                return report.has_value();
            },
            wait_limit);
        (void)running.window("main")->close();
    });

    EXPECT_EQ(code, 0);
    ASSERT_TRUE(report.has_value()) << "the page sent no report";
    // The access table of this app is empty, so the shell refuses everything.
    EXPECT_EQ(tarnwick::testing::decode_report(*report),
              (json{{"unknown", {{"rejected", "Command x not allowed by ACL"}, {"isError", true}}},
                    {"close",
                     {{"rejected", "Command plugin:window|close not allowed by ACL"},
                      {"isError", true}}}}));
    EXPECT_EQ(m_seen,
              (std::vector<std::string>{"ready", "close requested", "destroyed", "exit 0"}));
}

TEST_F(GtkAppTest, CommandNamesAreComparedWholeFromARealPage) {
    // Pages of the server may close and minimise the window; a name that only starts with one
    // of those, cut at a NUL or with a lone surrogate after it, is another name, and one that
    // is not Unicode text at all: refused, named in full, and nothing happens. The page then
    // sends the real close, which ends the run.
    static constexpr std::string_view main_label[] = {"main"};
    static constexpr GrantDescription grants[] = {
        {GrantKind::Remote, "http://127.0.0.1:*/*", main_label, {}},
    };
    static constexpr CommandDescription commands[] = {
        {"plugin:window|close", grants},
        {"plugin:window|minimize", grants},
    };
    auto access = compile_access_table({commands, {}});
    ASSERT_TRUE(access.has_value());
    auto server = HttpServer::start({{"/", page_with_script(R"JS(
(async () => {
  const results = {
    nul: await attempt("plugin:window|close\0junk"),
    trailingNul: await attempt("plugin:window|minimize\0"),
    surrogate: await attempt("plugin:window|close\ud800"),
    surrogates: await attempt("plugin:window|close\udc00\ud800"),
  };
  await report("/report", results);
  await attempt("plugin:window|close");
})();
)JS")}});
    ASSERT_TRUE(server.has_value()) << server.error();
    auto app = build_app((*server)->url("/"), unique_title("whole-names"), std::move(*access));
    ASSERT_NE(app, nullptr);
    const Deadline deadline(*app, 60);

    const auto code =
        app->run_until_exit([&](App&, const RunEvent& event) { record_run_event(event); });

    EXPECT_EQ(code, 0);
    const auto report = (*server)->wait_for_request("/report?", 0ms);
    ASSERT_TRUE(report.has_value()) << "the page sent no report";
    const auto refused = [](const std::string& named) {
        return json{{"rejected", "Command " + named + " not allowed by ACL"}, {"isError", true}};
    };
    EXPECT_EQ(tarnwick::testing::decode_report(*report),
              (json{{"nul", refused(R"(plugin:window|close\u0000junk)")},
                    {"trailingNul", refused(R"(plugin:window|minimize\u0000)")},
                    {"surrogate", refused(R"(plugin:window|close\ud800)")},
                    {"surrogates", refused(R"(plugin:window|close\udc00\ud800)")}}));
    // Only the real close closed the window; nothing minimised it before.
    EXPECT_EQ(m_seen,
              (std::vector<std::string>{"ready", "close requested", "destroyed", "exit 0"}));
}

} // namespace
} // namespace shell::gtk::testing
