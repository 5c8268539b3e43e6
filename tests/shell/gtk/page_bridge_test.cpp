// The page-command bridge of the GTK backend with real pages: what reaches the shell, with
// which page address, and what the page's promise becomes.

#include "shell/gtk/handle.h"
#include "shell/gtk/page_bridge.h"
#include "tests/shell/gtk/gtk_test_fixture.h"
#include "tests/shell/gtk/web_view_tools.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <memory>
#include <optional>
#include <variant>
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
    commands.reserve(requests.size());
    for (const auto& request : requests) {
        commands.push_back(request.command);
    }
    return commands;
}

// Runs the body of an async function in the bridge's own script world of the web view's top
// frame, where the bridge's script talks to the handler, and gives back what the function
// returned, as text; "error: <message>" when it threw.
std::string run_in_bridge_world(WebKitWebView* web_view, const std::string& body) {
    return run_async_function(web_view, body, page_bridge::world_name, wait_limit);
}

// Asks the handler, as the bridge's script of the document now shown does, which generation
// that document has; nothing when the answer is not a generation.
std::optional<std::uint64_t> generation_of_shown_document(WebKitWebView* web_view) {
    const auto text = run_in_bridge_world(web_view, R"JS(
return await window.webkit.messageHandlers["page-command-bridge"].postMessage({ kind: "hello" });
)JS");
    std::uint64_t generation = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), generation);
    if (error != std::errc() || end != text.data() + text.size()) {
        ADD_FAILURE() << "the handler's answer is not a generation: " << text;
        return std::nullopt;
    }
    return generation;
}

// A page that sends "resolve:<n>" every 50 ms, counting from 1, and reports to "/ticking" as
// soon as it runs.
HttpResponse ticking_page() {
    return page_with_script(R"JS(
let tick = 0;
setInterval(() => {
  tick += 1;
  attempt("resolve:" + tick);
}, 50);
report("/ticking", {});
)JS");
}

// The page the shell loads next: the server holds it back, so the ticking page runs on while
// the load is pending.
HttpResponse held_back_next_page() {
    auto next = page_with_script(R"JS(
(async () => { await report("/next-report", await attempt('resolve:"next"')); })();
)JS");
    next.delay = 2s;
    return next;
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
  // The bridge holds requests while the browser puts a document away and asks for its
  // generation again when it is restored; events a page makes up itself must do neither.
  window.dispatchEvent(new PageTransitionEvent("pagehide", { persisted: true }));
  window.dispatchEvent(new PageTransitionEvent("pageshow", { persisted: true }));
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

// Checks the requests that reached the shell from the moment the shell asked for the next
// page: each of the ticking page carries the ticking page's address, and the next page's its
// own. A tick the ticking page sent that WebKit handled after the next page committed is
// refused as stale before the shell, so it is not among them; none may carry the next page's
// address.
void expect_ticks_carry_the_ticking_page(const std::vector<PageRequest>& requests,
                                         std::size_t first, const std::string& ticking_url,
                                         const std::string& next_url) {
    std::size_t ticks = 0;
    for (std::size_t i = first; i < requests.size(); ++i) {
        const auto& request = requests[i];
        SCOPED_TRACE(request.command);
        if (request.command == "resolve:\"next\"") {
            EXPECT_EQ(request.page_url, next_url);
        } else {
            ++ticks;
            EXPECT_EQ(request.page_url, ticking_url);
        }
    }
    EXPECT_GT(ticks, 0U) << "the ticking page sent nothing while the next one loaded";
}

TEST_F(GtkBackendTest, RequestsDuringALoadTheShellStartedCarryTheRunningPage) {
    // Once the shell asks the web view for another address, the web view reports that
    // address at once, while the old page keeps running and sending commands until the new
    // one commits. Those commands must carry the old page's address.
    serve("/ticking.html", ticking_page());
    serve("/next.html", held_back_next_page());
    const auto description = frameless_window("shell-load", "/ticking.html");
    ASSERT_NO_FATAL_FAILURE(open(description));
    ASSERT_FALSE(wait_for_report("/ticking").is_null()) << "the first page did not start";
    WebKitWebView* web_view = web_view_of(description.title);
    ASSERT_NE(web_view, nullptr);

    webkit_web_view_load_uri(web_view, m_server->url("/next.html").c_str());
    const auto before_load = m_requests.size();
    EXPECT_EQ(webkit_web_view_get_uri(web_view), m_server->url("/next.html"));
    EXPECT_EQ(wait_for_report("/next-report"), (json{{"resolved", "next"}}));
    for (std::size_t i = 0; i < before_load; ++i) {
        EXPECT_EQ(m_requests[i].page_url, m_server->url("/ticking.html")) << m_requests[i].command;
    }
    expect_ticks_carry_the_ticking_page(m_requests, before_load, m_server->url("/ticking.html"),
                                        m_server->url("/next.html"));
}

// Holds the main loop inside WebKit's response decision for the first page until that page
// runs, then asks for the next page: WebKit handles the first page's commit only after the
// shell has asked for the next one.
struct LateCommit {
    tarnwick::testing::HttpServer* server = nullptr;
    std::string next_url;
    bool held = false;
    bool page_ran_while_held = false;

    static gboolean decide(WebKitWebView* web_view, WebKitPolicyDecision* decision,
                           WebKitPolicyDecisionType type, gpointer data) {
        auto* late = static_cast<LateCommit*>(data);
        if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE || late->held) {
            return FALSE;
        }
        late->held = true;
        webkit_policy_decision_use(decision);
        // The page reports only after its load committed and WebKit sent the commit's notice,
        // which waits behind this handler.
        late->page_ran_while_held =
            late->server->wait_for_request("/ticking?", wait_limit).has_value();
        webkit_web_view_load_uri(web_view, late->next_url.c_str());
        return TRUE;
    }
};

TEST_F(GtkBackendTest, ACommitHandledAfterTheShellAskedForAnotherPageKeepsItsOwnAddress) {
    // The web view's address at that commit is already the next page's: requests are judged
    // by the address of the document that committed, never by that one.
    serve("/ticking.html", ticking_page());
    serve("/next.html", held_back_next_page());
    const auto description = frameless_window("late-commit", "/ticking.html");
    ASSERT_NO_FATAL_FAILURE(create(description));
    WebKitWebView* web_view = web_view_of(description.title);
    ASSERT_NE(web_view, nullptr);
    LateCommit late{.server = m_server.get(), .next_url = m_server->url("/next.html")};
    const gulong handler = connect_signal(web_view, "decide-policy", &LateCommit::decide, &late);

    EXPECT_EQ(wait_for_report("/next-report"), (json{{"resolved", "next"}}));
    g_signal_handler_disconnect(web_view, handler);
    ASSERT_TRUE(late.page_ran_while_held) << "the first page did not run before the next load";
    expect_ticks_carry_the_ticking_page(m_requests, 0, m_server->url("/ticking.html"),
                                        m_server->url("/next.html"));
}

// Counts the hellos that the bridge's script of any web view of this process posts to its
// handler while the counter lives, whoever handles them.
class HelloCounter {
public:
    // The class is held so that its signals exist before the first content manager does.
    HelloCounter()
        : m_class(g_type_class_ref(WEBKIT_TYPE_USER_CONTENT_MANAGER)),
          m_signal(g_signal_lookup("script-message-with-reply-received",
                                   WEBKIT_TYPE_USER_CONTENT_MANAGER)),
          m_hook(g_signal_add_emission_hook(m_signal, 0, &HelloCounter::seen, this, nullptr)) {}
    HelloCounter(const HelloCounter&) = delete;
    HelloCounter& operator=(const HelloCounter&) = delete;
    ~HelloCounter() {
        g_signal_remove_emission_hook(m_signal, m_hook);
        g_type_class_unref(m_class);
    }

    int count() const { return m_count; }

private:
    static gboolean seen(GSignalInvocationHint* /*hint*/, guint count, const GValue* values,
                         gpointer self) {
        if (count >= 2) {
            auto* message = static_cast<JSCValue*>(g_value_get_object(&values[1]));
            const auto read = page_bridge::read_message(message);
            if (read && std::holds_alternative<page_bridge::Hello>(*read)) {
                ++static_cast<HelloCounter*>(self)->m_count;
            }
        }
        return TRUE;
    }

    gpointer m_class;
    guint m_signal;
    gulong m_hook;
    int m_count = 0;
};

TEST_F(GtkBackendTest, TheShellTellsEachDocumentItsGenerationSoTheBridgeAsksNothing) {
    // At each commit the shell tells the bridge's script of the document which generation it
    // has. A page whose commands come after that has them judged as its own, and the bridge
    // posts nothing to the handler before the first command: no hello, in either document.
    serve("/told.html", page_with_script("report('/told', {});"));
    serve("/told-next.html", page_with_script("report('/told-next', {});"));
    const HelloCounter hellos;
    const auto description = frameless_window("told", "/told.html");
    ASSERT_NO_FATAL_FAILURE(open(description));
    WebKitWebView* web_view = web_view_of(description.title);
    ASSERT_NE(web_view, nullptr);
    const struct {
        const char* path;
        const char* report;
        const char* command;
    } pages[] = {
        {"/told.html", "/told", "resolve:\"first\""},
        {"/told-next.html", "/told-next", "resolve:\"next\""},
    };
    for (const auto& page : pages) {
        SCOPED_TRACE(page.path);
        m_requests.clear();
        if (webkit_web_view_get_uri(web_view) != m_server->url(page.path)) {
            webkit_web_view_load_uri(web_view, m_server->url(page.path).c_str());
        }
        ASSERT_FALSE(wait_for_report(page.report).is_null()) << "the page did not start";
        // The web view runs the scripts the shell has it run in order: once this one has run,
        // the telling that the shell sent at the commit has run too.
        EXPECT_EQ(run_in_bridge_world(web_view, "return typeof told;"), "function");
        EXPECT_EQ(hellos.count(), 0);
        const auto result = run_async_function(
            web_view, std::string("return JSON.stringify(await attempt('") + page.command + "'));",
            nullptr, wait_limit);
        ASSERT_EQ(m_requests.size(), 1U) << result;
        EXPECT_EQ(m_requests[0].command, page.command);
        EXPECT_EQ(m_requests[0].page_url, m_server->url(page.path));
        EXPECT_EQ(hellos.count(), 0) << "the bridge asked for the generation it was told";
    }
}

TEST_F(GtkBackendTest, RequestsFromADocumentThatIsNoLongerShownAreRefusedBeforeTheShell) {
    // The bridge's script tags every request with the generation its document was given.
    // Here the test stands in for the bridge's script of an old document: from the bridge's
    // world of the page now shown it sends requests tagged with the generations of documents
    // that are gone, as a message of an old document that WebKit handles late would be.
    serve("/first.html", page_with_script("report('/first', {});"));
    serve("/second.html", page_with_script("report('/second', {});"));
    const auto description = frameless_window("stale", "/first.html");
    ASSERT_NO_FATAL_FAILURE(open(description));
    ASSERT_FALSE(wait_for_report("/first").is_null()) << "the first page did not start";
    WebKitWebView* web_view = web_view_of(description.title);
    ASSERT_NE(web_view, nullptr);
    const auto first = generation_of_shown_document(web_view);
    ASSERT_TRUE(first.has_value());

    webkit_web_view_load_uri(web_view, m_server->url("/second.html").c_str());
    ASSERT_FALSE(wait_for_report("/second").is_null()) << "the second page did not start";
    const auto second = generation_of_shown_document(web_view);
    ASSERT_TRUE(second.has_value());
    EXPECT_GT(*second, *first);

    // The web process ends and the shown page is loaded again: a new document, a new
    // generation, and the one before the end is stale too.
    const auto reports_of_second = [&] {
        return std::ranges::count_if(m_server->request_targets(), [](const std::string& target) {
            return target.starts_with("/second?");
        });
    };
    webkit_web_view_terminate_web_process(web_view);
    webkit_web_view_reload(web_view);
    ASSERT_TRUE(pump_until([&] { return reports_of_second() == 2; }, wait_limit))
        << "the second page did not load again";
    const auto reloaded = generation_of_shown_document(web_view);
    ASSERT_TRUE(reloaded.has_value());
    EXPECT_GT(*reloaded, *second);

    const std::string stale = shell::page_bridge::stale_document_message;
    const struct {
        const char* name;
        std::uint64_t generation;
        json outcome;
    } cases[] = {
        {"the first page", *first, {{"rejected", stale}}},
        {"the second page before the process ended", *second, {{"rejected", stale}}},
        {"no document", 0, {{"rejected", stale}}},
        {"a document not committed yet", *reloaded + 1, {{"rejected", stale}}},
        {"the page shown", *reloaded, {{"resolved", "taken"}}},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        m_requests.clear();
        const auto text =
            run_in_bridge_world(web_view, R"JS(
try {
  const value = await window.webkit.messageHandlers["page-command-bridge"].postMessage(
    { kind: "request", generation: )JS" + std::to_string(entry.generation) +
                                              R"JS(, id: 1, command: 'resolve:"taken"' });
  return JSON.stringify({ resolved: value });
} catch (error) {
  return JSON.stringify({ rejected: error.message });
}
)JS");
        EXPECT_EQ(json::parse(text, nullptr, false), entry.outcome) << text;
        if (entry.outcome.contains("resolved")) {
            ASSERT_EQ(m_requests.size(), 1U);
            EXPECT_EQ(m_requests[0].page_url, m_server->url("/second.html"));
        } else {
            EXPECT_TRUE(m_requests.empty()) << "a stale request reached the shell";
        }
    }
}

TEST_F(GtkBackendTest, APageRestoredFromTheBackForwardCacheIsJudgedAsItself) {
    // A restored document does not run the bridge's script again, and its restoring commits a
    // new generation: the bridge holds the page's requests from the moment the document is put
    // away until it learns the new one. The page sends its request from its own pageshow
    // listener, which runs before the bridge can know.
    serve("/a.html", page_with_script(R"JS(
window.addEventListener("pageshow", async (event) => {
  if (event.persisted) {
    await report("/a-restored", await attempt('resolve:"a restored"'));
  } else if (sessionStorage.getItem("left") === null) {
    sessionStorage.setItem("left", "yes");
    await report("/a-first", await attempt('resolve:"a first"'));
    location.href = "/b.html";
  } else {
    report("/a-loaded-again", {});
  }
});
)JS"));
    serve("/b.html", page_with_script(R"JS(
(async () => {
  await report("/b", await attempt('resolve:"b"'));
  history.back();
})();
)JS"));
    ASSERT_NO_FATAL_FAILURE(open(frameless_window("back-forward", "/a.html")));

    EXPECT_EQ(wait_for_report("/a-restored"), (json{{"resolved", "a restored"}}));
    EXPECT_EQ(m_server->wait_for_request("/a-loaded-again?", 0ms), std::nullopt)
        << "the first page was loaded again instead of restored";
    ASSERT_EQ(m_requests.size(), 3U);
    const struct {
        const char* command;
        const char* path;
    } expected[] = {
        {"resolve:\"a first\"", "/a.html"},
        {"resolve:\"b\"", "/b.html"},
        {"resolve:\"a restored\"", "/a.html"},
    };
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].command);
        EXPECT_EQ(m_requests[i].command, expected[i].command);
        EXPECT_EQ(m_requests[i].page_url, m_server->url(expected[i].path));
    }
}

TEST_F(GtkBackendTest, NavigationsWithinTheDocumentAndReloadsKeepTheBridge) {
    // A navigation within the document commits nothing: the document keeps its generation and
    // is judged by the address it committed at, not by the one it moved to. A reload is a new
    // document with a new generation, which its bridge script learns again.
    const struct {
        const char* name;
        const char* path;
        const char* report;
        const char* script;
    } cases[] = {
        {"history and fragment", "/moving.html", "/done-moving", R"JS(
history.pushState({}, "", "/elsewhere.html?moved");
location.hash = "#there";
(async () => { await report("/done-moving", await attempt('resolve:"done"')); })();
)JS"},
        {"reload", "/reloading.html", "/done-reloading", R"JS(
if (sessionStorage.getItem("reloaded") === null) {
  sessionStorage.setItem("reloaded", "yes");
  location.reload();
} else {
  (async () => { await report("/done-reloading", await attempt('resolve:"done"')); })();
}
)JS"},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        m_requests.clear();
        serve(entry.path, page_with_script(entry.script));
        ASSERT_NO_FATAL_FAILURE(open(frameless_window("within", entry.path)));
        EXPECT_EQ(wait_for_report(entry.report), (json{{"resolved", "done"}}));
        ASSERT_EQ(m_requests.size(), 1U);
        EXPECT_EQ(m_requests[0].page_url, m_server->url(entry.path));
    }
}

TEST_F(GtkBackendTest, WebKitsErrorPageIsJudgedAsTheDocumentItIs) {
    // When a load fails WebKit shows its own page, a document at about:blank; the web view's
    // address is the one that failed. The window's own scripts run in it, and their requests
    // carry about:blank: no origin the shell could grant anything to.
    auto closed = tarnwick::testing::HttpServer::start({});
    ASSERT_TRUE(closed.has_value()) << closed.error();
    const auto port = (*closed)->port();
    (*closed)->stop();
    closed->reset();
    auto description = frameless_window("error-page", "/");
    description.url = "http://127.0.0.1:" + std::to_string(port) + "/missing.html";
    description.initialization_scripts.push_back(
        {"document.addEventListener('DOMContentLoaded', () => {"
         "  window.__SHELL_TEST_BRIDGE__.invoke('resolve:\"from ' + location.href + '\"');"
         "});",
         ScriptFrames::MainFrameOnly});
    ASSERT_NO_FATAL_FAILURE(open(description));
    ASSERT_TRUE(pump_until([&] { return !m_requests.empty(); }, wait_limit))
        << "the error page sent nothing";
    EXPECT_EQ(m_requests[0].command, "resolve:\"from about:blank\"");
    EXPECT_EQ(m_requests[0].page_url, "about:blank");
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
