#include "shell/win32/page_bridge.h"

#include "lib/unicode/wtf8.h"

#include <charconv>

namespace shell::win32::page_bridge {

namespace {

// Everything the script uses is taken while the document starts, before any script of the page
// runs, so a page that later replaces postMessage, JSON, Promise or Reflect cannot see or alter
// the bridge's traffic. The global itself is read-only and cannot be deleted. Replies carry the
// generation of the document they answer: one that reaches a later document (the web view posts
// to whichever document is shown) is dropped there.
constexpr std::string_view page_script_head = R"JS((function () {
  "use strict";
  var webview = window.chrome && window.chrome.webview;
  if (!webview) {
    return;
  }
  var apply = Reflect.apply;
  var post = webview.postMessage;
  var listen = webview.addEventListener;
  var listenWindow = EventTarget.prototype.addEventListener;
  var PromiseType = Promise;
  var ErrorType = Error;
  var TypeErrorType = TypeError;
  var toText = String;
  var stringify = JSON.stringify;
  var push = Array.prototype.push;
  var defineProperty = Object.defineProperty;
  var freeze = Object.freeze;
  var pending = Object.create(null);
  var nextId = 1;
  var generation = null;
  var held = [];

  function send(text) {
    apply(post, webview, [text]);
  }

  function forward(id, command) {
    send("request " + generation + " " + id + " " + stringify(command));
  }

  function ask() {
    generation = null;
    send("hello");
  }

  apply(listen, webview, ["message", function (event) {
    var data = event.data;
    if (data === null || typeof data !== "object") {
      return;
    }
    if (data.kind === "hello") {
      if (generation !== null || typeof data.generation !== "number") {
        return;
      }
      generation = data.generation;
      var waiting = held;
      held = [];
      for (var i = 0; i < waiting.length; i++) {
        forward(waiting[i].id, waiting[i].command);
      }
      return;
    }
    if (data.kind !== "reply" || generation === null || data.generation !== generation) {
      return;
    }
    var entry = pending[data.id];
    if (entry === undefined) {
      return;
    }
    delete pending[data.id];
    if (data.ok === true) {
      entry.resolve(data.value);
    } else {
      entry.reject(new ErrorType(toText(data.message)));
    }
  }]);

  function invoke(command) {
    return new PromiseType(function (resolve, reject) {
      if (typeof command !== "string") {
        reject(new TypeErrorType("the command must be a string"));
        return;
      }
      var id = nextId++;
      pending[id] = { resolve: resolve, reject: reject };
      if (generation === null) {
        apply(push, held, [{ id: id, command: command }]);
      } else {
        forward(id, command);
      }
    });
  }

  // A document restored from the back/forward cache is a commit of its own: only the browser's
  // own event counts, so a page cannot make the bridge ask.
  apply(listenWindow, window, ["pageshow", function (event) {
    if (event.isTrusted && event.persisted) {
      ask();
    }
  }]);
  ask();

  defineProperty(window, ")JS";

constexpr std::string_view page_script_tail = R"JS(", {
    value: freeze({ invoke: invoke }),
    enumerable: false,
    configurable: false,
    writable: false
  });
})();
)JS";

bool is_identifier(std::string_view name) {
    if (name.empty() || (name.front() >= '0' && name.front() <= '9')) {
        return false;
    }
    for (const char c : name) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool digit = c >= '0' && c <= '9';
        if (!letter && !digit && c != '_' && c != '$') {
            return false;
        }
    }
    return true;
}

// A whole number in decimal at the start of the text, followed by one space.
std::optional<std::uint64_t> read_number(std::string_view& text) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end == text.data() || end == text.data() + text.size() ||
        *end != ' ' || (text.front() == '0' && end - text.data() > 1)) {
        return std::nullopt;
    }
    text.remove_prefix(static_cast<std::size_t>(end - text.data()) + 1);
    return value;
}

} // namespace

Result<std::string> page_script(std::string_view global_name) {
    if (!is_identifier(global_name)) {
        return fail("the page bridge's global must be a plain script identifier, not \"" +
                    std::string(global_name) + "\"");
    }
    std::string script;
    script.reserve(page_script_head.size() + global_name.size() + page_script_tail.size());
    script.append(page_script_head).append(global_name).append(page_script_tail);
    return script;
}

Result<Message> read_message(std::string_view text) {
    if (text == "hello") {
        return Hello{};
    }
    constexpr std::string_view request_word = "request ";
    if (!text.starts_with(request_word)) {
        return fail("the page bridge's message is not well-formed");
    }
    text.remove_prefix(request_word.size());
    const auto generation = read_number(text);
    const auto id = generation ? read_number(text) : std::nullopt;
    auto command = id ? unicode::json_string_to_wtf8(text) : std::nullopt;
    if (!command) {
        return fail("the page bridge's message is not well-formed");
    }
    return Request{*generation, *id, std::move(*command)};
}

std::string hello_json(std::uint64_t generation) {
    return R"({"kind":"hello","generation":)" + std::to_string(generation) + "}";
}

std::string reply_json(std::uint64_t generation, std::uint64_t id,
                       const Result<std::string>& reply) {
    std::string json = R"({"kind":"reply","generation":)" + std::to_string(generation) +
                       R"(,"id":)" + std::to_string(id);
    if (reply) {
        json += R"(,"ok":true,"value":)";
        json += reply->empty() ? "null" : *reply;
    } else {
        json += R"(,"ok":false,"message":")";
        json += unicode::escape_as_json(reply.error().message);
        json += '"';
    }
    json += '}';
    return json;
}

} // namespace shell::win32::page_bridge
