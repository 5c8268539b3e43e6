#pragma once

// The bridge over web messages, which the Windows backend's web view (WebView2) speaks. Pages get
// a global object whose invoke(command) returns a promise (win32/web_messages.js, made by
// web_message_page_script in script.h); the commands travel as web messages of the top-level
// document, which is the only document whose messages the web view hands to the backend (a
// frame's messages go to a frame object the backend never listens to), so no frame embedded in a
// page, whatever its origin, reaches the shell. Portable: a Linux test runs the page script in
// JavaScriptCore against this reader.
//
//   page      invoke(command) -> web message "request <generation> <id> <command as JSON>"
//             (the words are request_kind and hello_kind of protocol.h)
//   backend   takes a message only from the document whose load committed last, and only when
//             the web view's own record of the sender (its source address) is of that
//             document's origin; hands it, with the address that document committed at, to the
//             shell, and posts the answer back as {kind: "reply", generation, id, ok, value |
//             message}
//
// Why the generation: a document may post a message just before the next document commits,
// and the backend may handle it only after the commit. The backend counts commits; a document
// asks for the count of its own commit when it starts ("hello", answered with {kind: "hello",
// generation}), holds its requests until the answer is in, and every request carries it. A
// document restored from the back/forward cache asks again when the browser shows it.

#include "shell/core/page_bridge/protocol.h"
#include "shell/core/result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace shell::page_bridge::web_message {

// Reads a web message's text (UTF-8). Anything that is not one of the two forms is refused with
// the reason.
Result<Message> read_message(std::string_view text);

// The JSON the backend posts: the answer to hello, and the reply that settles a request's
// promise (resolved with the JSON value, empty text meaning null, or rejected with an Error
// whose message is the error's).
std::string hello_json(std::uint64_t generation);
std::string reply_json(std::uint64_t generation, std::uint64_t id,
                       const Result<std::string>& reply);

} // namespace shell::page_bridge::web_message
