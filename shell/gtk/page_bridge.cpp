#include "shell/gtk/page_bridge.h"

#include "lib/unicode/wtf8.h"
#include "shell/gtk/handle.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

namespace shell::gtk::page_bridge {

namespace {

// The isolated side. Its world has its own built-ins, which the page cannot reach; the only
// thing it takes from the page is the request's JSON text. Every request it forwards carries the
// generation of its document's commit, which the page can neither read nor change: the shell
// tells it (told_script) as soon as it has handled the commit, and the page's requests wait
// until then. A document whose page sends a request before the shell has told it asks the
// handler itself (see page_bridge.h). A document put away into the back/forward cache holds the
// page's requests from then on, and asks nothing until the browser shows it again: its restoring
// is a commit, which the shell tells it of, or about which it asks when the page has a request
// waiting. Only the browser's own page transition events count, so a page that dispatches
// made-up ones can neither stall its requests nor make the bridge ask. An answer to a question
// that comes in after the shell has told the document, or after the document was put away, is
// dropped.
constexpr std::string_view isolated_script_text = R"JS((function () {
  "use strict";
  var handler = window.webkit.messageHandlers["page-command-bridge"];
  var root = document;
  var generation = null;
  var unusable = null;
  var waiting = [];
  var question = 0;
  var asking = false;
  var away = false;

  function answer(reply) {
    root.dispatchEvent(new CustomEvent("page-command-bridge:reply", { detail: JSON.stringify(reply) }));
  }

  function describe(error) {
    return error instanceof Error ? error.message : String(error);
  }

  function forward(id, command) {
    if (unusable !== null) {
      answer({ id: id, ok: false, message: unusable });
      return;
    }
    handler.postMessage({ kind: "request", generation: generation, id: id, command: command }).then(
      function (value) {
        answer({ id: id, ok: true, value: value === undefined ? null : value });
      },
      function (error) {
        answer({ id: id, ok: false, message: describe(error) });
      });
  }

  function learn(value, error) {
    question += 1;
    asking = false;
    away = false;
    generation = value;
    unusable = error;
    var queued = waiting;
    waiting = [];
    for (var i = 0; i < queued.length; i += 1) {
      forward(queued[i].id, queued[i].command);
    }
  }

  function hold() {
    question += 1;
    asking = false;
    away = true;
    generation = null;
    unusable = null;
  }

  function ask() {
    asking = true;
    var asked = question;
    handler.postMessage({ kind: "hello" }).then(
      function (value) {
        if (asked === question) {
          learn(value, null);
        }
      },
      function (error) {
        if (asked === question) {
          learn(null, describe(error));
        }
      });
  }

  var told = window.told;
  Object.defineProperty(window, "told", {
    value: function (value) {
      learn(value, null);
    }
  });
  if (typeof told === "number") {
    learn(told, null);
  }

  window.addEventListener("pagehide", function (event) {
    if (event.isTrusted && event.persisted) {
      hold();
    }
  });
  window.addEventListener("pageshow", function (event) {
    if (event.isTrusted && event.persisted && away) {
      away = false;
      if (waiting.length > 0 && !asking) {
        ask();
      }
    }
  });

  root.addEventListener("page-command-bridge:request", function (event) {
    var detail = event.detail;
    if (typeof detail !== "string") {
      return;
    }
    var request;
    try {
      request = JSON.parse(detail);
    } catch (error) {
      return;
    }
    if (request === null || typeof request !== "object" || typeof request.id !== "number") {
      return;
    }
    if (generation === null && unusable === null) {
      waiting.push({ id: request.id, command: request.command });
      if (!asking && !away) {
        ask();
      }
      return;
    }
    forward(request.id, request.command);
  });
})();
)JS";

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
    return isolated_script_text;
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
    if (kind_name == "hello") {
        return Hello{};
    }
    if (kind_name != "request") {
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
