// The part of the GTK page bridge that needs no display: the messages the bridge's script posts.
// The shared part is tested in tests/shell/core/page_bridge_test.cpp.

#include "shell/gtk/handle.h"
#include "shell/gtk/page_bridge.h"
#include "tests/support/result_matchers.h"

#include <gtest/gtest.h>
#include <jsc/jsc.h>

namespace shell::gtk {
namespace {

using namespace std::string_literals;

// A script context for the whole process. It is never released: releasing the last context
// tears down JavaScriptCore's virtual machine, whose destructor runs std::shared_ptr code that
// the library (built without run-time type information) shares with this program, and the
// undefined behaviour sanitizer's vptr check then stops the program. WebKit's own context in
// the real-window tests is never torn down either.
JSCContext* process_context() {
    static JSCContext* const context = jsc_context_new();
    return context;
}

TEST(PageBridgeMessages, ReadsHellosAndRequestsAndRefusesEverythingElseWithTheReason) {
    JSCContext* context = process_context();
    const std::string not_an_object = "malformed page command: the message is not an object";
    const std::string no_kind =
        "malformed page command: the message is neither a hello nor a request";
    const std::string no_command = "malformed page command: the command is not a string";
    const std::string no_generation =
        "malformed page command: the document generation is not a whole number";
    const struct {
        const char* source;
        Result<page_bridge::Message> expected;
    } cases[] = {
        {"({ kind: 'hello' })", page_bridge::Hello{}},
        {"({ kind: 'hello', generation: 4, command: 'x' })", page_bridge::Hello{}},
        {"({ kind: 'request', generation: 3, id: 7, command: 'plugin:window|close' })",
         page_bridge::Request{3, 0, "plugin:window|close"}},
        {"({ kind: 'request', generation: 0, command: '' })", page_bridge::Request{0, 0, ""}},
        {"({ kind: 'request', generation: 2 ** 53, command: 'x' })",
         page_bridge::Request{9007199254740992U, 0, "x"}},
        // The name crosses whole: past a NUL, and with a lone surrogate kept as WTF-8 writes
        // it, so that the shell can tell it from a name of its table.
        {"({ kind: 'request', generation: 1, command: 'plugin:window|close\\0junk' })",
         page_bridge::Request{1, 0, "plugin:window|close\0junk"s}},
        {"({ kind: 'request', generation: 1, command: 'plugin:window|close\\ud800' })",
         page_bridge::Request{1, 0, "plugin:window|close\xED\xA0\x80"}},
        {R"js(({ kind: 'request', generation: 1, command: '\udc00\ud83d\ude00\u00e9' }))js",
         page_bridge::Request{1, 0, "\xED\xB0\x80\xF0\x9F\x98\x80\xC3\xA9"}},
        {R"js(({ kind: 'request', generation: 1, command: '"\\\n' }))js",
         page_bridge::Request{1, 0, "\"\\\n"}},
        {"42", fail(not_an_object)},
        {"'hello'", fail(not_an_object)},
        {"null", fail(not_an_object)},
        {"undefined", fail(not_an_object)},
        {"({ generation: 1, command: 'x' })", fail(no_kind)},
        {"({ kind: 'Hello' })", fail(no_kind)},
        {"({ kind: ['hello'] })", fail(no_kind)},
        {"({ kind: 'request', generation: 1 })", fail(no_command)},
        {"({ kind: 'request', generation: 1, command: 42 })", fail(no_command)},
        {"({ kind: 'request', generation: 1, command: ['x'] })", fail(no_command)},
        {"({ kind: 'request', command: 'x' })", fail(no_generation)},
        {"({ kind: 'request', generation: '1', command: 'x' })", fail(no_generation)},
        {"({ kind: 'request', generation: -1, command: 'x' })", fail(no_generation)},
        {"({ kind: 'request', generation: 1.5, command: 'x' })", fail(no_generation)},
        {"({ kind: 'request', generation: NaN, command: 'x' })", fail(no_generation)},
        {"({ kind: 'request', generation: Infinity, command: 'x' })", fail(no_generation)},
        {"({ kind: 'request', generation: 2 ** 53 + 2, command: 'x' })", fail(no_generation)},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.source);
        const ObjectHandle<JSCValue> message(jsc_context_evaluate(context, entry.source, -1));
        ASSERT_TRUE(message);
        ASSERT_EQ(jsc_context_get_exception(context), nullptr);
        const auto read = page_bridge::read_message(message.get());
        if (entry.expected) {
            EXPECT_THAT(read, test_support::IsOkAndHolds(*entry.expected));
        } else {
            EXPECT_THAT(read, test_support::ErrorIs(entry.expected.error().message));
        }
    }
    EXPECT_THAT(page_bridge::read_message(nullptr), test_support::ErrorIs(not_an_object));
}

} // namespace
} // namespace shell::gtk
