#pragma once

// The backend-neutral part of the page-command bridge, which every backend shares:
//
//   page (main world)   the page script below defines a global whose invoke(command) returns a
//                       promise; each request is a CustomEvent named request_event on the
//                       document, with the JSON text {id, command}; the answer comes back as a
//                       reply_event with the JSON text {id, ok: true, value} or
//                       {id, ok: false, message}, and settles the promise of that id
//   backend             carries the requests to the shell by its web view's own means, each with
//                       the generation of the document that sent it (see CommittedDocument),
//                       refuses those of a document that is no longer shown, and answers each
//                       request once through a reply made by make_reply
//
// How a backend's own script reaches its web view's message channel, and keeps it out of reach of
// the page and of embedded frames, is the backend's: the GTK backend's isolated script world
// (shell/gtk/page_bridge.h), the Windows backend's web messages (web_message.h beside this).
// The page-side scripts are the .js files of this folder, embedded at build time (script.h); the
// names below are the only spelling of the names they use, which they are given when they run.

#include "shell/core/backend.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace shell::page_bridge {

// The names both sides of the bridge speak by. The bridge's own name: the GTK backend's isolated
// script world and its message handler.
inline constexpr const char bridge_name[] = "page-command-bridge";
// The document events of the page script.
inline constexpr std::string_view request_event = "page-command-bridge:request";
inline constexpr std::string_view reply_event = "page-command-bridge:reply";
// The kinds of message: a document asking for its generation, a request, a reply.
inline constexpr std::string_view hello_kind = "hello";
inline constexpr std::string_view request_kind = "request";
inline constexpr std::string_view reply_kind = "reply";

// What a request from a document that is no longer shown is refused with.
inline constexpr const char* stale_document_message =
    "the page that sent the command is no longer shown";
// What a request is refused with when the shell dropped its reply without answering.
inline constexpr const char* unanswered_message = "the shell did not answer the command";

// The document of a web view whose load committed last, named by a generation that grows at
// every commit. No document has generation 0: the backend starts there and the first commit
// moves past it.
class CommittedDocument {
public:
    // A new document's load committed at the address: from now on only its requests are
    // taken, and they are judged by that address.
    void commit(std::string page_url);
    // The web process that showed the document ended: the generation moves on without a
    // document, so requests still on their way from the ended one are refused, and so is
    // everything until the next commit.
    void end();

    // The generation of the document whose commit was handled last: what the backend tells
    // that document it is, and what a document that asks is told. A document's own commit was
    // handled before its question (the load commits before the document's first script runs,
    // and the web view delivers one process's messages in order).
    std::uint64_t generation() const { return m_generation; }
    // The address to judge a request of the document of that generation by; refused with
    // stale_document_message when that document is no longer the one shown.
    Result<std::string> page_url_of(std::uint64_t generation) const;

private:
    std::uint64_t m_generation = 0;
    std::optional<std::string> m_page_url;
};

// What a backend's script posts. A document that has to ask for its generation (the backend may
// tell it without being asked) sends a Hello. Every request carries the generation it was told, the
// page's id of the request, and the command: the page's string whole, in WTF-8. A backend whose web
// view pairs each message with its answer (WebKit's script message replies) has no use for the id
// and leaves it 0; one that answers by posting a message of its own names the request by it.
struct Hello {
    friend bool operator==(const Hello&, const Hello&) = default;
};
struct Request {
    std::uint64_t generation = 0;
    std::uint64_t id = 0;
    std::string command;
    friend bool operator==(const Request&, const Request&) = default;
};
using Message = std::variant<Hello, Request>;

// The reply to one request: `settle` carries the answer to the page. The reply may be copied and
// called from any copy, but settles once; when every copy is gone without a call, it settles with
// unanswered_message, so no promise of the page is left pending.
PageReply make_reply(std::function<void(const Result<std::string>&)> settle);

} // namespace shell::page_bridge
