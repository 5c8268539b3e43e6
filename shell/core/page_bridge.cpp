#include "shell/core/page_bridge.h"

#include "lib/unicode/ascii.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace shell::page_bridge {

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

// Settles once, and with unanswered_message when it is dropped unsettled. The shell's reply
// function may be copied around, so its copies share this.
class PendingReply {
public:
    explicit PendingReply(std::function<void(const Result<std::string>&)> settle)
        : m_settle(std::move(settle)) {}
    PendingReply(const PendingReply&) = delete;
    PendingReply& operator=(const PendingReply&) = delete;
    ~PendingReply() {
        if (m_settle) {
            m_settle(fail(unanswered_message));
        }
    }

    void settle(const Result<std::string>& result) {
        auto settle = std::exchange(m_settle, nullptr);
        if (settle) {
            settle(result);
        }
    }

private:
    std::function<void(const Result<std::string>&)> m_settle;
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

PageReply make_reply(std::function<void(const Result<std::string>&)> settle) {
    auto pending = std::make_shared<PendingReply>(std::move(settle));
    return [pending](Result<std::string> result) { pending->settle(result); };
}

} // namespace shell::page_bridge
