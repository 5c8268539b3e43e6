#include "lib/handle/handle.h"
#include "src/title_bar_script.h"

#include <cstddef>
#include <fstream>
#include <glib.h>
#include <gtest/gtest.h>
#include <iterator>
#include <jsc/jsc.h>
#include <string>

namespace tarnwick {
namespace {

std::string read_source_script() {
    const std::string path = std::string(TARNWICK_SOURCE_DIR) + "/ui/titlebar.js";
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << "cannot open " << path;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(TitleBarScript, IsTheSourceFileByteForByte) {
    const std::string file = read_source_script();
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(title_bar_script(), file);
}

TEST(TitleBarScript, EveryLineEndsInCrLf) {
    const std::string_view script = title_bar_script();
    ASSERT_FALSE(script.empty());
    EXPECT_TRUE(script.ends_with("\r\n"));

    std::size_t line = 1;
    for (std::size_t at = 0; at < script.size(); ++at) {
        if (script[at] == '\n') {
            EXPECT_TRUE(at > 0 && script[at - 1] == '\r') << "bare LF ends line " << line;
            ++line;
        } else if (script[at] == '\r') {
            EXPECT_TRUE(at + 1 < script.size() && script[at + 1] == '\n')
                << "bare CR in line " << line;
        }
    }
}

// A page for the script to run in: just enough of the document for it to mount its bar (elements
// found by class from the markup it writes, listeners that the test fires by hand), and a bridge
// under the global the shell defines that records every command sent through it.
constexpr std::string_view page_stub = R"js(
var window = globalThis;
var sent = [];
function makeElement(tag) {
  var element = {
    tagName: tag, id: "", textContent: "", children: [], listeners: {}, innerHTMLText: "",
    addEventListener: function (type, listener) {
      (this.listeners[type] = this.listeners[type] || []).push(listener);
    },
    appendChild: function (child) { this.children.push(child); return child; },
    insertBefore: function (child, before) { this.children.unshift(child); return child; },
    querySelector: function (selector) {
      var found = this.children.filter(function (c) { return "." + c.className === selector; });
      return found.length ? found[0] : null;
    },
    fire: function (type, event) {
      (this.listeners[type] || []).forEach(function (listener) { listener(event || {}); });
    }
  };
  Object.defineProperty(element, "firstChild", {
    get: function () { return this.children.length ? this.children[0] : null; }
  });
  Object.defineProperty(element, "innerHTML", {
    get: function () { return this.innerHTMLText; },
    // Every element with a class in the markup becomes a child findable by that class.
    set: function (markup) {
      this.innerHTMLText = markup;
      var pattern = /class="([^"]+)"/g, match;
      while ((match = pattern.exec(markup)) !== null) {
        var child = makeElement("element");
        child.className = match[1];
        this.children.push(child);
      }
    }
  });
  return element;
}
var bridgeName = null;
function resetPage(readyState) {
  sent = [];
  delete window.__TARN_MAC__;
  if (bridgeName !== null) {
    delete window[bridgeName];
  }
  var head = makeElement("head"), body = makeElement("body");
  window.document = {
    readyState: readyState, head: head, body: body, listeners: {},
    createElement: makeElement,
    getElementById: function (id) {
      return body.children.filter(function (c) { return c.id === id; })[0] || null;
    },
    addEventListener: function (type, listener) {
      (this.listeners[type] = this.listeners[type] || []).push(listener);
    }
  };
}
function defineBridge(name) {
  bridgeName = name;
  window[name] = {
    invoke: function (command) { sent.push(command); return Promise.resolve(); }
  };
}
function bar() { return document.getElementById("tarn-titlebar"); }
function part(selector) { return bar().querySelector(selector); }
)js";

using ValueHandle = handle::Handle<JSCValue, g_object_unref>;
using TextHandle = handle::Handle<char, g_free>;

// A script context for the whole process. Releasing the last context tears down JavaScriptCore's
// virtual machine, which the sanitizer build cannot follow (see the page bridge's message tests),
// so it lives as long as the program; each case starts from a fresh page instead.
JSCContext* page_context() {
    static JSCContext* const context = [] {
        JSCContext* created = jsc_context_new();
        const ValueHandle ignored(
            jsc_context_evaluate(created, page_stub.data(), static_cast<gssize>(page_stub.size())));
        return created;
    }();
    return context;
}

// Runs the source in the page context and gives its result as text; a thrown exception fails the
// test and gives its message.
std::string run(std::string_view source) {
    JSCContext* context = page_context();
    jsc_context_clear_exception(context);
    const ValueHandle value(
        jsc_context_evaluate(context, source.data(), static_cast<gssize>(source.size())));
    if (JSCException* exception = jsc_context_get_exception(context)) {
        ADD_FAILURE() << "the script threw: " << jsc_exception_get_message(exception) << "\nin "
                      << source;
        return "exception";
    }
    const TextHandle text(jsc_value_to_string(value.get()));
    return text ? std::string(text.get()) : std::string();
}

// Defines the bridge under the name the shell gives it in every page.
void define_bridge() {
    run("defineBridge('" + std::string(page_command_bridge_global) + "')");
}

// The commands sent so far, in order, joined by spaces.
std::string sent() {
    return run("sent.join(' ')");
}

// Each button and gesture of the bar sends exactly its command through the bridge the shell
// defines, and the presses that must leave the window alone send nothing.
TEST(TitleBarScript, EachButtonAndGestureSendsItsWindowCommandThroughTheShellsBridge) {
    struct Case {
        const char* gesture;
        const char* action;
        const char* commands;
    };
    const Case cases[] = {
        {"minimise button", "part('.min').fire('click')", "plugin:window|minimize"},
        {"maximise button", "part('.max').fire('click')", "plugin:window|toggle_maximize"},
        {"close button", "part('.close').fire('click')", "plugin:window|close"},
        {"double click on the strip", "part('.drag').fire('dblclick')",
         "plugin:window|toggle_maximize"},
        {"primary press on the strip", "part('.drag').fire('mousedown', {button: 0, detail: 1})",
         "plugin:window|start_dragging"},
        // The second press of a double click must not start a move that the maximise undoes.
        {"second press of a double click",
         "part('.drag').fire('mousedown', {button: 0, detail: 2})", ""},
        {"secondary press on the strip", "part('.drag').fire('mousedown', {button: 2, detail: 1})",
         ""},
        {"middle press on the strip", "part('.drag').fire('mousedown', {button: 1, detail: 1})",
         ""},
        {"a whole double click: press, press, double click",
         "part('.drag').fire('mousedown', {button: 0, detail: 1});"
         "part('.drag').fire('mousedown', {button: 0, detail: 2});"
         "part('.drag').fire('dblclick')",
         "plugin:window|start_dragging plugin:window|toggle_maximize"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.gesture);
        run("resetPage('complete')");
        define_bridge();
        run(title_bar_script());
        ASSERT_EQ(run("bar() !== null"), "true");
        EXPECT_EQ(sent(), "") << "nothing is sent before the user acts";
        run(test.action);
        EXPECT_EQ(sent(), test.commands);
    }
}

TEST(TitleBarScript, MountsOnceTheDocumentIsParsedAndFindsABridgeDefinedAfterIt) {
    // The script runs before the page is parsed: the bar appears once the document is loaded.
    run("resetPage('loading');");
    run(title_bar_script());
    EXPECT_EQ(run("bar() === null"), "true");
    run("document.listeners.DOMContentLoaded.forEach(function (f) { f({}); })");
    ASSERT_EQ(run("bar() !== null"), "true");
    EXPECT_EQ(run("document.head.children.length"), "1") << "its style sheet";

    // Without a bridge a press sends nothing and throws nothing; a bridge the shell defines
    // later is used.
    run("part('.close').fire('click')");
    EXPECT_EQ(sent(), "");
    define_bridge();
    run("part('.close').fire('click')");
    EXPECT_EQ(sent(), "plugin:window|close");

    // A second run of the script (the same document) draws no second bar.
    run(title_bar_script());
    EXPECT_EQ(run("document.body.children.length"), "1");
}

TEST(TitleBarScript, TheFrameKeepingVariantHasOnlyTheStrip) {
    run("resetPage('complete'); window.__TARN_MAC__ = true;");
    define_bridge();
    run(title_bar_script());
    ASSERT_EQ(run("bar() !== null"), "true");
    EXPECT_EQ(run("[part('.min'), part('.max'), part('.close')].every(function (p) {"
                  "  return p === null; })"),
              "true");
    run("part('.drag').fire('mousedown', {button: 0, detail: 1}); part('.drag').fire('dblclick')");
    EXPECT_EQ(sent(), "plugin:window|start_dragging plugin:window|toggle_maximize");
}

} // namespace
} // namespace tarnwick
