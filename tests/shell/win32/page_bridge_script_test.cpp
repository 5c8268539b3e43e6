// The page side of the Windows backend's page bridge, run in JavaScriptCore on Linux: the web
// view it talks to does not run anywhere the tests run (Wine has no WebView2), so a stand-in
// for its chrome.webview object records what the script posts and delivers what the backend
// would post back. What the script posts is read by the backend's own reader.

#include "shell/core/page_bridge/script.h"
#include "shell/core/page_bridge/web_message.h"
#include "tests/support/result_matchers.h"

#include <gtest/gtest.h>
#include <jsc/jsc.h>
#include <string>
#include <variant>

namespace shell {
namespace {

using test_support::IsOk;

using namespace std::string_literals;

// The stand-in: window is the global object, EventTarget keeps listeners per type, and the web
// view's postMessage records its argument.
constexpr const char* harness = R"JS(
var window = globalThis;
class EventTarget {
  addEventListener(type, listener) {
    (this.listeners || (this.listeners = [])).push([type, listener]);
  }
}
var posted = [];
var results = [];
var webview = new EventTarget();
webview.postMessage = function (message) { posted.push(message); };
window.chrome = { webview: webview };
function deliver(data) {
  for (var [type, listener] of webview.listeners) {
    if (type === "message") listener({ data: data });
  }
}
function show(persisted, trusted) {
  for (var [type, listener] of window.listeners) {
    if (type === "pageshow") listener({ persisted: persisted, isTrusted: trusted });
  }
}
function invoke(command) {
  __BRIDGE__.invoke(command).then(
    function (value) { results.push(["resolved", value]); },
    function (error) { results.push(["rejected", error.constructor.name, error.message]); });
}
)JS";

class PageBridgeScript : public ::testing::Test {
protected:
    void SetUp() override {
        // A context of its own for every test, so that each document starts afresh, in one
        // virtual machine that is never released: tearing JavaScriptCore's machine down runs
        // code the library (built without run-time type information) shares with this program,
        // which the undefined behaviour sanitizer's vptr check stops.
        static JSCVirtualMachine* const machine = jsc_virtual_machine_new();
        m_context = jsc_context_new_with_virtual_machine(machine);
        run(harness);
        const auto script = page_bridge::web_message_page_script("__BRIDGE__");
        ASSERT_TRUE(script);
        run(*script);
    }
    void TearDown() override { g_object_unref(m_context); }

    // Runs the text; promise reactions have run when it returns.
    void run(const std::string& source) {
        JSCValue* value = jsc_context_evaluate(m_context, source.c_str(), -1);
        if (JSCException* exception = jsc_context_get_exception(m_context)) {
            ADD_FAILURE() << jsc_exception_get_message(exception);
            jsc_context_clear_exception(m_context);
        }
        g_object_unref(value);
    }

    // The messages posted so far, as JSON.
    std::string posted() { return state("posted"); }
    std::string results() { return state("results"); }
    std::string state(const char* name) {
        JSCValue* json = jsc_context_evaluate(
            m_context, ("JSON.stringify(" + std::string(name) + ")").c_str(), -1);
        char* text = jsc_value_to_string(json);
        std::string result = text != nullptr ? text : "";
        g_free(text);
        g_object_unref(json);
        return result;
    }
    // The last message posted, as the page posted it.
    std::string last_posted() {
        JSCValue* value = jsc_context_evaluate(m_context, "posted[posted.length - 1]", -1);
        gsize size = 0;
        GBytes* bytes = jsc_value_to_string_as_bytes(value);
        const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
        std::string text(data, size);
        g_bytes_unref(bytes);
        g_object_unref(value);
        return text;
    }

    JSCContext* m_context = nullptr;
};

TEST_F(PageBridgeScript, AsksForItsGenerationAndHoldsRequestsUntilTheAnswer) {
    EXPECT_EQ(posted(), R"(["hello"])");
    run(R"(invoke("plugin:window|minimize"))");
    EXPECT_EQ(posted(), R"(["hello"])");
    run(R"(deliver({ kind: "hello", generation: 4 }))");
    EXPECT_EQ(posted(), R"(["hello","request 4 1 \"plugin:window|minimize\""])");
    // Later requests go at once, with the same generation and the next id.
    run(R"(invoke("plugin:window|close"))");
    EXPECT_EQ(last_posted(), R"(request 4 2 "plugin:window|close")");
    // A second answer to hello changes nothing.
    run(R"(deliver({ kind: "hello", generation: 9 }); invoke("x"))");
    EXPECT_EQ(last_posted(), R"(request 4 3 "x")");
}

TEST_F(PageBridgeScript, RepliesOfItsOwnGenerationSettleThePromises) {
    run(R"(deliver({ kind: "hello", generation: 2 }); invoke("a"); invoke("b"); invoke("c"))");
    // Replies for another document, for no pending id, or of another kind are dropped.
    run(R"(deliver({ kind: "reply", generation: 1, id: 1, ok: true, value: "stale" }))");
    run(R"(deliver({ kind: "reply", generation: 2, id: 99, ok: true, value: "nobody" }))");
    run(R"(deliver("a string"); deliver(null))");
    EXPECT_EQ(results(), "[]");
    run(R"(deliver({ kind: "reply", generation: 2, id: 2, ok: true, value: { x: [1] } }))");
    run(R"(deliver({ kind: "reply", generation: 2, id: 1, ok: false, message: "Command a not allowed by ACL" }))");
    run(R"(deliver({ kind: "reply", generation: 2, id: 3, ok: true, value: null }))");
    EXPECT_EQ(results(),
              R"([["resolved",{"x":[1]}],["rejected","Error","Command a not allowed by ACL"],)"
              R"(["resolved",null]])");
    // A promise is settled once: a second reply for the same id is dropped.
    run(R"(deliver({ kind: "reply", generation: 2, id: 2, ok: false, message: "again" }))");
    EXPECT_EQ(results().find("again"), std::string::npos);
}

TEST_F(PageBridgeScript, CommandsCrossWholeAndOnlyStringsAreSent) {
    run(R"(deliver({ kind: "hello", generation: 1 }))");
    const struct {
        const char* source;
        std::string command;
    } cases[] = {
        {R"(invoke("plugin:window|close\0junk"))", "plugin:window|close\0junk"s},
        {R"(invoke("plugin:window|close\ud800"))", "plugin:window|close\xED\xA0\x80"},
        {R"(invoke("\"quoted\" \\ and\nnew line é 😀"))",
         "\"quoted\" \\ and\nnew line \xC3\xA9 \xF0\x9F\x98\x80"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.source);
        run(test.source);
        const auto message = page_bridge::web_message::read_message(last_posted());
        ASSERT_THAT(message, IsOk());
        const auto* request = std::get_if<page_bridge::Request>(&*message);
        ASSERT_NE(request, nullptr);
        EXPECT_EQ(request->generation, 1u);
        EXPECT_EQ(request->command, test.command);
    }
    const std::string before = posted();
    run(R"(invoke(42); invoke({ toString() { return "plugin:window|close"; } }))");
    EXPECT_EQ(posted(), before);
    EXPECT_EQ(results(), R"([["rejected","TypeError","the command must be a string"],)"
                         R"(["rejected","TypeError","the command must be a string"]])");
}

TEST_F(PageBridgeScript, ARestoredDocumentAsksAgainOnlyWhenTheBrowserShowsIt) {
    run(R"(deliver({ kind: "hello", generation: 1 }))");
    // Made-up events change nothing; so does a first show.
    run("show(true, false); show(false, true)");
    EXPECT_EQ(posted(), R"(["hello"])");
    run("show(true, true)");
    EXPECT_EQ(posted(), R"(["hello","hello"])");
    run(R"(invoke("x"))");
    EXPECT_EQ(posted(), R"(["hello","hello"])");
    run(R"(deliver({ kind: "hello", generation: 5 }))");
    EXPECT_EQ(last_posted(), R"(request 5 1 "x")");
}

TEST_F(PageBridgeScript, TheGlobalCannotBeReplacedOrRemoved) {
    run(R"(
      try { __BRIDGE__ = null; } catch (error) {}
      try { delete window.__BRIDGE__; } catch (error) {}
      try { __BRIDGE__.invoke = null; } catch (error) {}
      window.chrome.webview.postMessage = function () {};
      JSON.stringify = function () { return "forged"; };
      deliver({ kind: "hello", generation: 1 });
      invoke("x");
    )");
    // The bridge kept what it took at its start.
    EXPECT_EQ(last_posted(), R"(request 1 1 "x")");
}

} // namespace
} // namespace shell
