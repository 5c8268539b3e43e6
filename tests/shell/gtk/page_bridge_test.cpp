// The page-command bridge of the GTK backend with real pages: what reaches the shell, with
// which page address, and what the page's promise becomes.

#include "tests/shell/gtk/gtk_test_fixture.h"

#include <webkit2/webkit2.h>

namespace shell::gtk::testing {
namespace {

using nlohmann::json;
using tarnwick::testing::HttpResponse;
using tarnwick::testing::HttpServer;
using tarnwick::testing::pump_for;
using tarnwick::testing::pump_until;

std::vector<std::string> commands_of(const std::vector<PageRequest>& requests) {
    std::vector<std::string> commands;
    for (const auto& request : requests) {
        commands.push_back(request.command);
    }
    return commands;
}

// The web view of the window with the title, reached the way GTK lists its windows, for a
// test that must start a load the way the shell's own code would.
WebKitWebView* web_view_of(const std::string& title) {
    WebKitWebView* found = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item != nullptr; item = item->next) {
        auto* window = GTK_WINDOW(item->data);
        const char* window_title = gtk_window_get_title(window);
        GtkWidget* child = gtk_bin_get_child(GTK_BIN(window));
        if (window_title != nullptr && title == window_title && WEBKIT_IS_WEB_VIEW(child)) {
            found = WEBKIT_WEB_VIEW(child);
        }
    }
    g_list_free(windows);
    return found;
}

TEST_F(GtkBackendTest, CommandsReachTheShellAndTheirAnswersSettleThePromise) {
    serve("/bridge.html", page_with_script(R"JS(
(async () => {
  const results = {
    global: typeof window.__SHELL_TEST_BRIDGE__,
    invoke: typeof window.__SHELL_TEST_BRIDGE__.invoke,
    handlerInMainWorld: window.webkit && window.webkit.messageHandlers
      ? typeof window.webkit.messageHandlers["page-command-bridge"] : "no webkit",
  };
  results.resolvedObject = await attempt('resolve:{"done":true,"n":[1,2]}');
  results.resolvedNull = await attempt("resolve:");
  results.rejected = await attempt("reject:Command plugin:window|close not allowed by ACL");
  results.refused = await attempt("plugin:window|minimize");
  results.notJson = await attempt("resolve:{not json");
  await report("/report", results);
})();
)JS"));
    ASSERT_NO_FATAL_FAILURE(open(frameless_window("bridge", "/bridge.html?case=1#top")));
    const auto results = wait_for_report("/report");
    ASSERT_FALSE(results.is_null()) << "the page sent no report";

    EXPECT_EQ(results["global"], "object");
    EXPECT_EQ(results["invoke"], "function");
    // The handler lives only in the isolated world: the page cannot post to it directly, and
    // its main world has no message handlers at all.
    EXPECT_EQ(results["handlerInMainWorld"], "no webkit");
    EXPECT_EQ(results["resolvedObject"], (json{{"resolved", {{"done", true}, {"n", {1, 2}}}}}));
    EXPECT_EQ(results["resolvedNull"], (json{{"resolved", nullptr}}));
    EXPECT_EQ(
        results["rejected"],
        (json{{"rejected", "Command plugin:window|close not allowed by ACL"}, {"isError", true}}));
    EXPECT_EQ(results["refused"],
              (json{{"rejected", "refused plugin:window|minimize"}, {"isError", true}}));
    EXPECT_EQ(results["notJson"],
              (json{{"rejected", "the shell's answer is not a JSON value"}, {"isError", true}}));

    ASSERT_EQ(m_requests.size(), 5U);
    for (const auto& request : m_requests) {
        SCOPED_TRACE(request.command);
        // The address as the web view committed it; the fragment is not sent to the server
        // but belongs to the page's address.
        EXPECT_EQ(request.page_url, m_server->url("/bridge.html?case=1#top"));
    }
    EXPECT_EQ(m_requests[3].command, "plugin:window|minimize");
}

TEST_F(GtkBackendTest, MalformedRequestsAreRefusedBeforeTheShell) {
    serve("/malformed.html", page_with_script(R"JS(
(async () => {
  const results = {
    number: await attempt(42),
    missing: await attempt(undefined),
    object: await attempt({ command: "plugin:window|close" }),
    list: await attempt(["plugin:window|close"]),
  };
  await report("/report", results);
})();
)JS"));
    ASSERT_NO_FATAL_FAILURE(open(frameless_window("malformed", "/malformed.html")));
    const auto results = wait_for_report("/report");
    ASSERT_FALSE(results.is_null()) << "the page sent no report";
    const json refused{{"rejected", "malformed page command: the command is not a string"},
                       {"isError", true}};
    for (const char* name : {"number", "missing", "object", "list"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(results[name], refused);
    }
    EXPECT_TRUE(m_requests.empty());
}

TEST_F(GtkBackendTest, APageCannotInterposeOnTheBridge) {
    // The page replaces everything the bridge's page side uses, and tries to replace the
    // bridge itself; the bridge took its own copies at document start and keeps working.
    serve("/interpose.html", page_with_script(R"JS(
(async () => {
  const seen = [];
  const original = window.__SHELL_TEST_BRIDGE__;
  const realDispatch = EventTarget.prototype.dispatchEvent;
  EventTarget.prototype.dispatchEvent = function (event) {
    seen.push("dispatchEvent " + event.type);
    return Reflect.apply(realDispatch, this, [event]);
  };
  const realAdd = EventTarget.prototype.addEventListener;
  EventTarget.prototype.addEventListener = function (type, listener, options) {
    seen.push("addEventListener " + type);
    return Reflect.apply(realAdd, this, [type, listener, options]);
  };
  JSON.stringify = function () { seen.push("stringify"); return '{"id":1,"command":"forged"}'; };
  JSON.parse = function () { seen.push("parse"); return { id: 1, ok: true, value: "forged" }; };
  window.CustomEvent = function () { seen.push("CustomEvent"); throw new Error("replaced"); };
  window.Promise = function () { seen.push("Promise"); throw new Error("replaced"); };
  let replaced = "no error";
  try {
    window.__SHELL_TEST_BRIDGE__ = { invoke: () => "replaced" };
  } catch (error) {
    replaced = error.name;
  }
  let deleted = "no error";
  try {
    delete window.__SHELL_TEST_BRIDGE__;
  } catch (error) {
    deleted = error.name;
  }
  const result = await attempt('resolve:"through"');
  await report("/report", {
    seen: seen,
    result: result,
    same: window.__SHELL_TEST_BRIDGE__ === original,
    replaced: replaced,
    deleted: deleted,
    frozen: Object.isFrozen(window.__SHELL_TEST_BRIDGE__),
  });
})();
)JS"));
    ASSERT_NO_FATAL_FAILURE(open(frameless_window("interpose", "/interpose.html")));
    const auto results = wait_for_report("/report");
    ASSERT_FALSE(results.is_null()) << "the page sent no report";
    EXPECT_EQ(results["seen"], json::array());
    EXPECT_EQ(results["result"], (json{{"resolved", "through"}}));
    EXPECT_EQ(results["same"], true);
    // Page scripts run in strict mode: writing to or deleting the read-only global throws.
    EXPECT_EQ(results["replaced"], "TypeError");
    EXPECT_EQ(results["deleted"], "TypeError");
    EXPECT_EQ(results["frozen"], true);
    EXPECT_EQ(commands_of(m_requests), (std::vector<std::string>{"resolve:\"through\""}));
}

TEST_F(GtkBackendTest, EmbeddedFramesCannotReachTheBridge) {
    // A second server, reached as http://localhost:<port>: another origin than the page's.
    const std::string frame_script = R"JS(
(async () => {
  const results = {
    origin: location.origin,
    global: typeof window.__SHELL_TEST_BRIDGE__,
    handler: window.webkit && window.webkit.messageHandlers
      ? typeof window.webkit.messageHandlers["page-command-bridge"] : "no webkit",
  };
  try {
    results.parentGlobal = typeof parent.__SHELL_TEST_BRIDGE__;
  } catch (error) {
    results.parentGlobal = error.name;
  }
  try {
    parent.document.dispatchEvent(new CustomEvent("page-command-bridge:request",
      { detail: JSON.stringify({ id: 1, command: "from the frame, on the parent" }) }));
    results.parentDispatch = "dispatched";
  } catch (error) {
    results.parentDispatch = error.name;
  }
  document.dispatchEvent(new CustomEvent("page-command-bridge:request",
    { detail: JSON.stringify({ id: 2, command: "from the frame, on its own document" }) }));
  try {
    await window.webkit.messageHandlers["page-command-bridge"].postMessage(
      { id: 3, command: "from the frame, posted" });
    results.posted = "posted";
  } catch (error) {
    results.posted = error.name;
  }
  await report("/frame-report", results);
})();
)JS";
    auto other = HttpServer::start({{"/frame.html", page_with_script(frame_script)}});
    ASSERT_TRUE(other.has_value()) << other.error();
    const std::string frame_url =
        "http://localhost:" + std::to_string((*other)->port()) + "/frame.html";
    serve("/same-origin-frame.html", page_with_script(R"JS(
report("/inner-report", { global: typeof window.__SHELL_TEST_BRIDGE__ });
)JS"));
    serve("/framed.html", page_with_script("const frame = document.createElement('iframe');\n"
                                           "frame.src = '" +
                                           frame_url +
                                           "';\n"
                                           "document.body.appendChild(frame);\n"
                                           "const inner = document.createElement('iframe');\n"
                                           "inner.src = '/same-origin-frame.html';\n"
                                           "document.body.appendChild(inner);\n"));
    ASSERT_NO_FATAL_FAILURE(open(frameless_window("frames", "/framed.html")));

    std::optional<std::string> frame_target;
    ASSERT_TRUE(pump_until(
        [&] {
            frame_target = (*other)->wait_for_request("/frame-report?", 0ms);
            return frame_target.has_value();
        },
        wait_limit))
        << "the embedded frame sent no report";
    const auto frame = tarnwick::testing::decode_report(*frame_target);
    EXPECT_EQ(frame["origin"], "http://localhost:" + std::to_string((*other)->port()));
    EXPECT_EQ(frame["global"], "undefined");
    EXPECT_EQ(frame["handler"], "no webkit");
    EXPECT_EQ(frame["parentGlobal"], "SecurityError");
    EXPECT_EQ(frame["parentDispatch"], "SecurityError");
    EXPECT_EQ(frame["posted"], "TypeError");

    // Not even a frame of the page's own origin gets the bridge: only the top frame has it.
    EXPECT_EQ(wait_for_report("/inner-report"), (json{{"global", "undefined"}}));

    // Nothing the frame tried reached the shell.
    pump_for(500ms);
    EXPECT_TRUE(m_requests.empty()) << m_requests.front().command;
}

TEST_F(GtkBackendTest, RequestsCarryTheAddressOfThePageThatCommitted) {
    // The page starts a navigation to a page the server holds back, and sends a command while
    // that load is pending: it still runs, and its command must carry its own address, not
    // the one the web view is loading. The next page's commands carry the next page's address.
    serve("/first.html", page_with_script(R"JS(
window.addEventListener("load", () => {
  location.href = "/second.html";
  setTimeout(async () => {
    const result = await attempt("resolve:1");
    // A beacon, because a page that is being left may no longer fetch.
    navigator.sendBeacon("/pending?" + encodeURIComponent(JSON.stringify(result)));
  }, 300);
});
)JS"));
    auto second = page_with_script(R"JS(
(async () => { await report("/second-report", await attempt("resolve:2")); })();
)JS");
    second.delay = 3s;
    serve("/second.html", second);
    ASSERT_NO_FATAL_FAILURE(open(frameless_window("navigation", "/first.html")));

    EXPECT_EQ(wait_for_report("/pending"), (json{{"resolved", 1}}));
    EXPECT_EQ(wait_for_report("/second-report"), (json{{"resolved", 2}}));
    ASSERT_EQ(m_requests.size(), 2U);
    EXPECT_EQ(m_requests[0].command, "resolve:1");
    EXPECT_EQ(m_requests[0].page_url, m_server->url("/first.html"));
    EXPECT_EQ(m_requests[1].command, "resolve:2");
    EXPECT_EQ(m_requests[1].page_url, m_server->url("/second.html"));
}

TEST_F(GtkBackendTest, RequestsDuringALoadTheShellStartedCarryTheRunningPage) {
    // Once the shell asks the web view for another address, the web view reports that
    // address at once, while the old page keeps running and sending commands until the new
    // one commits. Those commands must carry the old page's address.
    serve("/ticking.html", page_with_script(R"JS(
let tick = 0;
setInterval(() => {
  tick += 1;
  attempt("resolve:" + tick);
}, 50);
report("/ticking", {});
)JS"));
    auto next = page_with_script(R"JS(
(async () => { await report("/next-report", await attempt('resolve:"next"')); })();
)JS");
    next.delay = 2s;
    serve("/next.html", next);
    const auto description = frameless_window("shell-load", "/ticking.html");
    ASSERT_NO_FATAL_FAILURE(open(description));
    ASSERT_FALSE(wait_for_report("/ticking").is_null()) << "the first page did not start";
    WebKitWebView* web_view = web_view_of(description.title);
    ASSERT_NE(web_view, nullptr);

    webkit_web_view_load_uri(web_view, m_server->url("/next.html").c_str());
    const auto before_load = m_requests.size();
    EXPECT_EQ(webkit_web_view_get_uri(web_view), m_server->url("/next.html"));
    EXPECT_EQ(wait_for_report("/next-report"), (json{{"resolved", "next"}}));

    std::size_t during_load = 0;
    for (std::size_t i = before_load; i < m_requests.size(); ++i) {
        const auto& request = m_requests[i];
        SCOPED_TRACE(request.command);
        if (request.command == "resolve:\"next\"") {
            EXPECT_EQ(request.page_url, m_server->url("/next.html"));
        } else {
            ++during_load;
            EXPECT_EQ(request.page_url, m_server->url("/ticking.html"));
        }
    }
    EXPECT_GT(during_load, 0U) << "the first page sent nothing while the next one loaded";
}

TEST_F(GtkBackendTest, InitializationScriptsRunInTheTopFrameBeforeThePage) {
    serve("/scripts.html", page_with_script(R"JS(
report("/report", { seen: window.__seenAtStart, bridge: window.__bridgeAtStart });
const frame = document.createElement("iframe");
frame.src = "/scripts-frame.html";
document.body.appendChild(frame);
)JS"));
    serve("/scripts-frame.html", page_with_script(R"JS(
report("/frame-report", { seen: window.__seenAtStart === undefined ? "none" : "ran" });
)JS"));
    auto description = frameless_window("init-scripts", "/scripts.html");
    description.initialization_scripts.push_back(
        {"window.__seenAtStart = document.readyState;"
         "window.__bridgeAtStart = typeof window.__SHELL_TEST_BRIDGE__;",
         ScriptFrames::MainFrameOnly});
    ASSERT_NO_FATAL_FAILURE(open(description));
    EXPECT_EQ(wait_for_report("/report"), (json{{"seen", "loading"}, {"bridge", "object"}}));
    EXPECT_EQ(wait_for_report("/frame-report"), (json{{"seen", "none"}}));
}

} // namespace
} // namespace shell::gtk::testing
