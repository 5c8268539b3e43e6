#include "shell/gtk/page_bridge.h"

#include "lib/unicode/ascii.h"
#include "lib/unicode/wtf8.h"
#include "shell/gtk/handle.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

namespace shell::gtk::page_bridge {

namespace {

// The page side. Everything it uses is taken while the document starts, before any script
// of the page runs, so a page that later replaces dispatchEvent, CustomEvent, JSON, Promise or
// the pending table's methods cannot see or alter the bridge's traffic. The global itself is
// read-only and cannot be deleted. Ids key the pending promises; the answers come back as
// events that only settle a promise the page itself is waiting for.
constexpr std::string_view page_script_head = R"JS((function () {
  "use strict";
  var apply = Reflect.apply;
  var listen = EventTarget.prototype.addEventListener;
  var dispatch = EventTarget.prototype.dispatchEvent;
  var CustomEventType = CustomEvent;
  var PromiseType = Promise;
  var ErrorType = Error;
  var toText = String;
  var stringify = JSON.stringify;
  var parse = JSON.parse;
  var defineProperty = Object.defineProperty;
  var freeze = Object.freeze;
  var root = document;
  var pending = Object.create(null);
  var nextId = 1;

  apply(listen, root, ["page-command-bridge:reply", function (event) {
    var reply;
    try {
      reply = parse(event.detail);
    } catch (error) {
      return;
    }
    if (reply === null || typeof reply !== "object") {
      return;
    }
    var waiting = pending[reply.id];
    if (waiting === undefined) {
      return;
    }
    delete pending[reply.id];
    if (reply.ok === true) {
      waiting.resolve(reply.value);
    } else {
      waiting.reject(new ErrorType(toText(reply.message)));
    }
  }]);

  function invoke(command) {
    return new PromiseType(function (resolve, reject) {
      var id = nextId++;
      var detail;
      try {
        detail = stringify({ id: id, command: command });
      } catch (error) {
        reject(error);
        return;
      }
      pending[id] = { resolve: resolve, reject: reject };
      apply(dispatch, root, [new CustomEventType("page-command-bridge:request", { detail: detail })]);
    });
  }

  defineProperty(window, ")JS";

constexpr std::string_view page_script_tail = R"JS(", {
    value: freeze({ invoke: invoke }),
    enumerable: false,
    configurable: false,
    writable: false
  });
})();
)JS";

// The isolated side. Its world has its own built-ins, which the page cannot reach; the only
// thing it takes from the page is the request's JSON text. Before it forwards anything it asks
// the handler for the generation of its document's commit, and holds the page's requests until
// the answer is in: every request it forwards carries that generation, which the page can
// neither read nor change. A restored document asks again (see page_bridge.h); only the
// browser's own page transition events count, so a page that dispatches made-up ones can
// neither stall its requests nor make the bridge ask. An answer to an earlier question that
// comes in after a newer one was asked, or after the document was put away, is dropped.
constexpr std::string_view isolated_script_text = R"JS((function () {
  "use strict";
  var handler = window.webkit.messageHandlers["page-command-bridge"];
  var root = document;
  var generation = null;
  var unusable = null;
  var waiting = [];
  var question = 0;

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

  function release() {
    var queued = waiting;
    waiting = [];
    for (var i = 0; i < queued.length; i += 1) {
      forward(queued[i].id, queued[i].command);
    }
  }

  function hold() {
    question += 1;
    generation = null;
    unusable = null;
  }

  function ask() {
    hold();
    var asked = question;
    handler.postMessage({ kind: "hello" }).then(
      function (value) {
        if (asked === question) {
          generation = value;
          release();
        }
      },
      function (error) {
        if (asked === question) {
          unusable = describe(error);
          release();
        }
      });
  }

  window.addEventListener("pagehide", function (event) {
    if (event.isTrusted && event.persisted) {
      hold();
    }
  });
  window.addEventListener("pageshow", function (event) {
    if (event.isTrusted && event.persisted) {
      ask();
    }
  });
  ask();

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
      return;
    }
    forward(request.id, request.command);
  });
})();
)JS";

using ReplyHandle = Handle<WebKitScriptMessageReply, webkit_script_message_reply_unref>;

// One page request's way back. Settles the promise once; the shell's reply function may be
// copied around, so its copies share this.
class PendingReply {
public:
    PendingReply(ReplyHandle reply, ObjectHandle<JSCContext> context)
        : m_reply(std::move(reply)), m_context(std::move(context)) {}
    PendingReply(const PendingReply&) = delete;
    PendingReply& operator=(const PendingReply&) = delete;
    ~PendingReply() {
        if (m_reply) {
            webkit_script_message_reply_return_error_message(
                m_reply.get(), "the shell did not answer the command");
        }
    }

    void settle(const Result<std::string>& result) {
        if (!m_reply) {
            return;
        }
        const ReplyHandle reply(m_reply.release());
        if (!result) {
            webkit_script_message_reply_return_error_message(reply.get(),
                                                             result.error().message.c_str());
            return;
        }
        const ObjectHandle<JSCValue> value(
            result->empty() ? jsc_value_new_null(m_context.get())
                            : jsc_value_new_from_json(m_context.get(), result->c_str()));
        if (!value || jsc_context_get_exception(m_context.get()) != nullptr) {
            jsc_context_clear_exception(m_context.get());
            webkit_script_message_reply_return_error_message(
                reply.get(), "the shell's answer is not a JSON value");
            return;
        }
        webkit_script_message_reply_return_value(reply.get(), value.get());
    }

private:
    ReplyHandle m_reply;
    ObjectHandle<JSCContext> m_context;
};

} // namespace

Result<std::string> page_script(std::string_view global_name) {
    const auto is_identifier_character = [](char c) {
        return unicode::is_ascii_alphanumeric(static_cast<unsigned char>(c)) || c == '_' ||
               c == '$';
    };
    if (global_name.empty() ||
        unicode::is_ascii_digit(static_cast<unsigned char>(global_name.front())) ||
        !std::ranges::all_of(global_name, is_identifier_character)) {
        return fail("the page bridge's global \"" + std::string(global_name) +
                    "\" is not a plain script identifier");
    }
    return std::string(page_script_head) + std::string(global_name) + std::string(page_script_tail);
}

std::string_view isolated_script() {
    return isolated_script_text;
}

void CommittedDocument::commit(std::string page_url) {
    ++m_generation;
    m_page_url = std::move(page_url);
}

void CommittedDocument::end() {
    ++m_generation;
    m_page_url.reset();
}

Result<std::string> CommittedDocument::page_url_of(std::uint64_t generation) const {
    if (generation != m_generation || !m_page_url) {
        return fail(stale_document_message);
    }
    return *m_page_url;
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
    return Request{static_cast<std::uint64_t>(number), std::move(*name)};
}

PageReply make_reply(WebKitScriptMessageReply* reply, JSCValue* message) {
    auto pending =
        std::make_shared<PendingReply>(ReplyHandle(webkit_script_message_reply_ref(reply)),
                                       retain(jsc_value_get_context(message)));
    return [pending](Result<std::string> result) { pending->settle(result); };
}

} // namespace shell::gtk::page_bridge
