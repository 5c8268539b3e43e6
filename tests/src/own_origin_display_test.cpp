// The program's own origin in a real web view (GTK backend, X display with a window manager):
// its start page loads from the embedded asset table, gets the title bar and the four window
// commands of the Local grant, and pages of the local server can neither fetch nor frame it.

#include "shell/core/app.h"
#include "shell/gtk/backend.h"
#include "src/asset_table.h"
#include "src/embedded_config.h"
#include "src/title_bar_script.h"
#include "tests/shell/gtk/display_tools.h"
#include "tests/shell/gtk/web_view_tools.h"
#include "tests/support/http_server.h"
#include "tests/support/process_runner.h"
#include "tests/support/result_matchers.h"

#include <atomic>
#include <cstdlib>
#include <glib.h>
#include <gtest/gtest.h>
#include <memory>
#include <webkit2/webkit2.h>

namespace tarnwick {
namespace {

using test_support::IsOk;

using namespace std::chrono_literals;
using nlohmann::json;
using shell::gtk::testing::Deadline;
using shell::gtk::testing::web_view_of;
using testing::pump_until;

// Bounds each single wait, not the whole test; a test with several waits may take longer in total.
constexpr auto wait_limit = 20s;

// The program's asset provider, counting the keys the shell asks it for.
class CountingProvider final : public shell::AssetProvider {
public:
    // Takes over the program's provider, which then lives as long as this wrapper.
    explicit CountingProvider(std::unique_ptr<shell::AssetProvider> inner)
        : m_inner(std::move(inner)) {}
    // Counts before asking the inner provider, so a key that is not found counts too. A count of
    // zero therefore means that the shell did not even ask.
    std::optional<std::vector<std::uint8_t>> get(std::string_view key) const override {
        ++requests;
        return m_inner->get(key);
    }
    // The asset list and the page hashes are passed through uncounted, so only requests for
    // content show up in the total.
    std::span<const shell::Asset> list() const override { return m_inner->list(); }
    shell::PageHashes hashes_for_page(std::string_view key) const override {
        return m_inner->hashes_for_page(key);
    }

    // Mutable because get() is const, and atomic so that it may be raised on one thread and read
    // on another.
    mutable std::atomic<int> requests{0};

private:
    std::unique_ptr<shell::AssetProvider> m_inner;
};

// Runs the body of an async function in the page's own script world; what it returned, as text.
std::string run_in_page(WebKitWebView* web_view, const std::string& body) {
    return shell::gtk::testing::run_async_function(web_view, body, nullptr, wait_limit);
}

class OwnOriginDisplayTest : public ::testing::Test {
protected:
    // The last argument, 1, replaces values already in the environment. This has to happen before
    // build_app starts the GTK backend, as GLib remembers these folders from its first lookup.
    void SetUp() override {
        // A private profile: nothing lands in the user's home.
        ::setenv("XDG_DATA_HOME", (m_home.path() / "data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (m_home.path() / "config").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (m_home.path() / "cache").c_str(), 1);
    }

    // The program's configuration, its asset provider counted, with one frameless window
    // "main" on the address that runs the title bar script as the main window does.
    std::unique_ptr<shell::App> build_app(const std::string& title,
                                          const std::function<std::string(shell::App&)>& address) {
        // Materialised on the calling thread; these tests do not go through the entry sequence.
        auto config = materialise_embedded_config();
        EXPECT_TRUE(config.has_value());
        if (!config) {
            return nullptr;
        }
        // The raw pointer is taken before ownership moves into the configuration and on to the
        // app. m_provider is therefore valid only while the app lives, and the tests read it
        // before their app goes out of scope.
        auto counting = std::make_unique<CountingProvider>(std::move(config->shell.assets));
        m_provider = counting.get();
        config->shell.assets = std::move(counting);
        shell::AppBuilder builder(shell::gtk::backend_factory());
        // The address is worked out inside the hook because asset_url needs the running app. Title
        // and function are captured by value, so the hook does not depend on the caller's
        // arguments.
        builder.setup([title, address](shell::App& app) -> shell::Result<void> {
            shell::WindowBuilder window(app, "main", address(app));
            window.title(title).inner_size(1000, 700).decorations(false).initialization_script(
                std::string(title_bar_script()), shell::ScriptFrames::MainFrameOnly);
            auto built = std::move(window).build();
            if (!built) {
                // Handing the error back makes the build fail with the window's own reason, which
                // IsOk then reports.
                return std::unexpected(built.error());
            }
            return {};
        });
        auto app = std::move(builder).build(std::move(config->shell));
        EXPECT_THAT(app, IsOk());
        return app ? std::move(*app) : nullptr;
    }

    testing::TemporaryFolder m_home;
    // Not owned; it stays null when the configuration could not be materialised.
    CountingProvider* m_provider = nullptr;
};

TEST_F(OwnOriginDisplayTest, TheStartPageLoadsWithTheTitleBarAndTheLocalGrant) {
    // The process number keeps the title apart from windows of other test runs on the same
    // display, since the web view is looked up by title.
    const std::string title = "own-origin-start-" + std::to_string(::getpid());
    auto app = build_app(title, [](shell::App& running) { return running.asset_url("/"); });
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(app->asset_url("/"), "tarnwick://localhost/");
    // Declared after the app it refers to, so it is destroyed first.
    const Deadline deadline(*app, 90);

    // Filled inside the event callback and compared after the loop has ended.
    json page;
    std::string commands;
    bool maximized = false;
    bool minimized = false;
    // The whole scenario runs within the Ready event. pump_until keeps the main loop turning
    // meanwhile; a plain wait here would stop the page and the window from making progress.
    const auto code = app->run_until_exit([&](shell::App& running, const shell::RunEvent& event) {
        if (!std::holds_alternative<shell::run_event::Ready>(event)) {
            return;
        }
        WebKitWebView* web_view = nullptr;
        pump_until([&] { return (web_view = web_view_of(title)) != nullptr; }, wait_limit);
        ASSERT_NE(web_view, nullptr);
        // The address is compared along with the state, because a blank first document can also
        // report "complete".
        pump_until(
            [&] {
                return run_in_page(web_view, "return document.readyState + ' ' + location.href") ==
                       "complete tarnwick://localhost/";
            },
            wait_limit);
        // Parsing without exceptions turns a script failure into a discarded value, which then
        // fails the comparison below instead of throwing through the event loop.
        page = json::parse(run_in_page(web_view, R"JS(
const script = await (await fetch("/titlebar.js")).text();
return JSON.stringify({
  title: document.title,
  origin: location.origin,
  secure: window.isSecureContext,
  bar: document.querySelectorAll("#tarn-titlebar").length,
  buttons: document.querySelectorAll("#tarn-titlebar .btns button").length,
  fetchedScript: script.length,
  fetchedScriptHasCrLf: script.includes("\r\n"),
});
)JS"),
                           nullptr, false);

        // The title bar's own button, as a click would press it.
        run_in_page(web_view, R"JS(document.querySelector("#tarn-titlebar .max").click();)JS");
        // The window manager carries out the request later, so the state is polled. An error from
        // is_maximized() does not equal true and simply counts as not yet.
        maximized =
            pump_until([&] { return running.window("main")->is_maximized() == true; }, wait_limit);

        // The order matters: the window is maximized at this point, so toggle_maximize restores it
        // before minimize. Each outcome becomes one line of text, so a rejection does not stop the
        // later commands.
        commands = run_in_page(web_view, R"JS(
const attempt = async (command) => {
  try {
    return "resolved " + JSON.stringify(await window.__TARNWICK__.invoke(command));
  } catch (error) {
    return "rejected " + error.message;
  }
};
return [
  await attempt("x"),
  await attempt("plugin:window|unmaximize"),
  await attempt("plugin:window|toggle_maximize"),
  await attempt("plugin:window|minimize"),
].join("\n");
)JS");
        minimized =
            pump_until([&] { return running.window("main")->is_minimized() == true; }, wait_limit);
        // The drag answers with the window's own reason, as no button is held: the grant let
        // the command through.
        const std::string drag = run_in_page(web_view, R"JS(
try { await window.__TARNWICK__.invoke("plugin:window|start_dragging"); return "resolved"; }
catch (error) { return "rejected " + error.message; })JS");
        // Only a refusal by the grant would count as a failure here; the exact reason the window
        // gives is left open.
        EXPECT_EQ(drag.find("not allowed by ACL"), std::string::npos) << drag;
        // Closing comes last, as it ends the run and takes the web view with it.
        run_in_page(web_view, R"JS(document.querySelector("#tarn-titlebar .close").click();)JS");
    });

    EXPECT_EQ(code, 0) << "the close button did not end the run";
    // The script's length in JavaScript counts UTF-16 units and size() counts bytes; the two agree
    // as long as the script is plain ASCII. The line ends must arrive as CRLF, unchanged.
    EXPECT_EQ(page, (json{{"title", "Tarnwick"},
                          {"origin", "tarnwick://localhost"},
                          {"secure", true},
                          {"bar", 1},
                          {"buttons", 3},
                          {"fetchedScript", title_bar_script().size()},
                          {"fetchedScriptHasCrLf", true}}));
    EXPECT_TRUE(maximized);
    // The first two refusals differ on purpose: "x" is no command at all, while unmaximize is
    // known but not granted. A granted command without a result resolves to null.
    EXPECT_EQ(commands, "rejected Command x not found\n"
                        "rejected Command plugin:window|unmaximize not allowed by ACL\n"
                        "resolved null\n"
                        "resolved null");
    EXPECT_TRUE(minimized);
    ASSERT_NE(m_provider, nullptr);
    // At least two requests: the start page itself and the script that the page fetched. This also
    // shows that the counter works, which the zero in the next test relies on.
    EXPECT_GE(m_provider->requests.load(), 2);
}

TEST_F(OwnOriginDisplayTest, AServerPageCanNeitherFetchNorFrameTheOwnOrigin) {
    // The page tries both ways in and catches each error, so a refusal still leads to a report.
    // Loading a frame gives no reliable sign of failure, so the page waits 1.5 seconds before
    // looking into it. The results travel back in the query of a request to its own server.
    auto server =
        testing::HttpServer::start({{"/", {"text/html; charset=utf-8", R"HTML(<!doctype html>
<html><head><meta charset="utf-8"><title>server page</title></head><body><script>
"use strict";
(async () => {
  const results = {};
  try {
    const response = await fetch("tarnwick://localhost/titlebar.js");
    results.fetch = "fetched " + (await response.text()).length;
  } catch (error) {
    results.fetch = "failed " + error.name;
  }
  const frame = document.createElement("iframe");
  frame.src = "tarnwick://localhost/";
  document.body.appendChild(frame);
  await new Promise((resolve) => setTimeout(resolve, 1500));
  let frameDocument = "unreadable";
  try { frameDocument = frame.contentDocument ? frame.contentDocument.title : "none"; } catch (error) {}
  results.frame = frameDocument;
  await fetch("/report?" + encodeURIComponent(JSON.stringify(results)));
})();
</script></body></html>)HTML"}}});
    ASSERT_TRUE(server.has_value()) << server.error();
    const std::string title = "own-origin-server-" + std::to_string(::getpid());
    const std::string page_url = (*server)->url("/");
    // Captures a copy of the address and ignores the app, as this page comes from the local server
    // and not from the assets.
    auto app = build_app(title, [page_url](shell::App&) { return std::string(page_url); });
    ASSERT_NE(app, nullptr);
    const Deadline deadline(*app, 90);

    std::optional<std::string> report;
    const auto code = app->run_until_exit([&](shell::App& running, const shell::RunEvent& event) {
        if (!std::holds_alternative<shell::run_event::Ready>(event)) {
            return;
        }
        pump_until(
            [&] {
                // Asks with a zero timeout, so the call does not block; between the polls the main
                // loop has to run for the page to load and send its report.
                report = (*server)->wait_for_request("/report?", 0ms);
                return report.has_value();
            },
            wait_limit);
        (void)running.window("main")->close();
    });

    EXPECT_EQ(code, 0);
    ASSERT_TRUE(report.has_value()) << "the page sent no report";
    const auto results = testing::decode_report(*report);
    // A fetch that is refused rejects with a TypeError, whereas an answer with an error status
    // would still have resolved and been reported as "fetched".
    EXPECT_EQ(results["fetch"], "failed TypeError");
    // The frame was never given the own origin's page: it shows nothing of it.
    EXPECT_NE(results["frame"], "Tarnwick");
    ASSERT_NE(m_provider, nullptr);
    // The page's view alone could hide an answer that was served and then withheld from it. The
    // count shows that neither attempt reached the assets.
    EXPECT_EQ(m_provider->requests.load(), 0) << "the own origin answered a server page";
}

} // namespace
} // namespace tarnwick
