#include "shell/gtk/page_bridge.h"

#include "lib/unicode/wtf8.h"
#include "shell/gtk/handle.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

namespace shell::gtk::page_bridge {

namespace {

using ReplyHandle = Handle<WebKitScriptMessageReply, webkit_script_message_reply_unref>;

// Settles a page request through WebKit's reply: resolves the promise with the JSON value (empty
// text: null) or rejects it with the error's message.
void settle(WebKitScriptMessageReply* reply, JSCContext* context,
            const Result<std::string>& result) {
    if (!result) {
        webkit_script_message_reply_return_error_message(reply, result.error().message.c_str());
        return;
    }
    const ObjectHandle<JSCValue> value(result->empty()
                                           ? jsc_value_new_null(context)
                                           : jsc_value_new_from_json(context, result->c_str()));
    if (!value || jsc_context_get_exception(context) != nullptr) {
        jsc_context_clear_exception(context);
        webkit_script_message_reply_return_error_message(reply,
                                                         "the shell's answer is not a JSON value");
        return;
    }
    webkit_script_message_reply_return_value(reply, value.get());
}

} // namespace

std::string_view isolated_script() {
    static const std::string script = shell::page_bridge::isolated_world_script();
    return script;
}

std::string told_script(std::uint64_t generation) {
    // Run before the document's own bridge script, it leaves the number for that script to
    // find; run after it, it calls the function the script put in its place.
    const std::string number = std::to_string(generation);
    return "typeof told === \"function\" ? told(" + number + ") : (window.told = " + number +
           "); void 0;";
}

Result<Message> read_message(JSCValue* message) {
    if (message == nullptr || !jsc_value_is_object(message)) {
        return fail("malformed page command: the message is not an object");
    }
    const ObjectHandle<JSCValue> kind(jsc_value_object_get_property(message, "kind"));
    const StringHandle kind_text(
        kind && jsc_value_is_string(kind.get()) ? jsc_value_to_string(kind.get()) : nullptr);
    const std::string_view kind_name = kind_text ? kind_text.get() : "";
    if (kind_name == shell::page_bridge::hello_kind) {
        return Hello{};
    }
    if (kind_name != shell::page_bridge::request_kind) {
        return fail("malformed page command: the message is neither a hello nor a request");
    }
    const ObjectHandle<JSCValue> command(jsc_value_object_get_property(message, "command"));
    if (!command || !jsc_value_is_string(command.get())) {
        return fail("malformed page command: the command is not a string");
    }
    // Numbers cross as doubles: only whole numbers up to 2^53 are exact, and the backend's
    // generations never get near that.
    constexpr double largest_exact = 9007199254740992.0;
    const ObjectHandle<JSCValue> generation(jsc_value_object_get_property(message, "generation"));
    const double number = generation && jsc_value_is_number(generation.get())
                              ? jsc_value_to_double(generation.get())
                              : -1;
    if (!(number >= 0 && number <= largest_exact && std::trunc(number) == number)) {
        return fail("malformed page command: the document generation is not a whole number");
    }
    // The name crosses whole. A C string would end it at its first NUL, and JavaScriptCore's
    // conversion to UTF-8 stops at a lone surrogate; its JSON text, which JSON.stringify writes
    // with both escaped, keeps every code unit, and reads back into WTF-8 without loss.
    const StringHandle json(jsc_value_to_json(command.get(), 0));
    auto name = json ? unicode::json_string_to_wtf8(json.get()) : std::nullopt;
    if (!name) {
        return fail("malformed page command: the command is not a string");
    }
    return Request{.generation = static_cast<std::uint64_t>(number), .command = std::move(*name)};
}

PageReply make_reply(WebKitScriptMessageReply* reply, JSCValue* message) {
    // The reply and the context are shared by the copies of the settling function, which the
    // shared reply calls once.
    auto held = std::make_shared<std::pair<ReplyHandle, ObjectHandle<JSCContext>>>(
        ReplyHandle(webkit_script_message_reply_ref(reply)),
        retain(jsc_value_get_context(message)));
    return shell::page_bridge::make_reply([held](const Result<std::string>& result) {
        settle(held->first.get(), held->second.get(), result);
    });
}

} // namespace shell::gtk::page_bridge
