#pragma once

// The GTK side of the page-command bridge. Pages get a global object whose invoke(command)
// returns a promise; the commands reach the shell through a script message handler that
// exists only in an isolated script world of the top frame, so no frame embedded in a page,
// whatever its origin, can reach the handler, and no page can replace the code that talks to
// it.
//
//   page (main world)        invoke(command) -> CustomEvent "request" on document, JSON text
//   bridge (isolated world)  posts {id, command} to the handler; answers with "reply" event
//   backend                  judges nothing itself: hands the command, with the page address
//                            it recorded when the page's load committed, to the shell

#include "shell/core/backend.h"

#include <string_view>
#include <webkit2/webkit2.h>

namespace shell::gtk::page_bridge {

// The isolated script world and the name of the message handler registered in it.
inline constexpr const char* world_name = "page-command-bridge";
inline constexpr const char* handler_name = "page-command-bridge";

// Defines the page global of that name in the main world of the top frame, at document start.
// The name goes into the script's text, so anything but a plain identifier (ASCII letters,
// digits, "_" and "$", not starting with a digit) is refused.
Result<std::string> page_script(std::string_view global_name);
// Forwards the page's requests to the handler and its answers back, in the isolated world of
// the top frame, at document start.
std::string_view isolated_script();

// The command of a message the isolated world posted: {id, command} with a string command.
// Anything else is not well-formed and is refused with the error's message.
Result<std::string> read_command(JSCValue* message);

// The reply that settles the page's promise: it resolves it with the JSON value (empty text:
// null) or rejects it with an Error whose message is the error's. It holds its own reference
// on WebKit's reply, so it may be called after the handler has returned; a reply that is
// dropped without being called rejects the promise, so no promise is left pending. Call it
// on the main thread.
PageReply make_reply(WebKitScriptMessageReply* reply, JSCValue* message);

} // namespace shell::gtk::page_bridge
