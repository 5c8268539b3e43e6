#pragma once

// The GTK side of the page-command bridge (the shared part is shell/core/page_bridge/). Pages
// get a global object whose invoke(command) returns a promise; the commands reach the shell
// through a script message handler that exists only in an isolated script world of the top
// frame, so no frame embedded in a page, whatever its origin, can reach the handler, and no page
// can replace the code that talks to it.
//
//   page (main world)        invoke(command) -> CustomEvent "request" on document, JSON text
//   bridge (isolated world)  is told by the backend, once the backend has handled its
//                            document's commit, which generation the document has; then posts
//                            {generation, id, command} to the handler for each request and
//                            answers with a "reply" event
//   backend                  judges nothing itself: refuses a request from any document but the
//                            one whose load committed last, and hands the others, with the
//                            address that document committed at, to the shell
//
// Why the generation: WebKit tells the handler neither which document nor which frame posted
// a message. A document may post a message just before the next document's load commits that
// the backend only handles after the commit (when the navigation moves the page to another
// web process, the two documents' messages do not even share a connection), and the address
// recorded at the commit would then be the next page's. The backend counts commits; a
// document learns the count of its own commit, and a request that carries another count comes
// from a document that is no longer shown.
//
// How the document learns it: at each commit the backend runs told_script in the bridge's world
// of the top frame. WebKit runs it in the document that is shown when it gets there, which is
// the committed document or a later one, never an earlier one; a later one is told a count that
// is already stale and is told its own right after. Nothing is posted to the handler until the
// page sends its first request, so nothing of the script message machinery is set up in the
// shell before the page needs it. A page whose request comes before the document has been told
// (it has to be quick: the telling follows the commit at once) makes the bridge ask the handler
// ("hello"), which answers with the generation of the commit it handled last; the document's
// own commit was handled before the question, which its process sent after the commit.
//
// A document restored from the back/forward cache does not run the bridge's script again; its
// restoring is a commit of its own, which the backend tells it of. The bridge holds the page's
// requests from the moment the browser put the document away (a persisted pagehide event) until
// it is told, and asks no question before the browser shows the document again (a trusted,
// persisted pageshow event).

#include "shell/core/backend.h"
#include "shell/core/page_bridge/protocol.h"
#include "shell/core/page_bridge/script.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <webkit2/webkit2.h>

namespace shell::gtk::page_bridge {

// The isolated script world and the name of the message handler registered in it.
inline constexpr const char* world_name = shell::page_bridge::bridge_name;
inline constexpr const char* handler_name = shell::page_bridge::bridge_name;

// Forwards the page's requests (shell/core/page_bridge/protocol.h) to the handler and its answers
// back, in the isolated world of the top frame, at document start
// (shell/core/page_bridge/gtk/isolated_world.js).
std::string_view isolated_script();

// What the backend runs in the isolated world of the top frame when a document's load commits:
// it tells the bridge's script of the document shown the generation of that commit.
std::string told_script(std::uint64_t generation);

// What the isolated world posts: {kind: "hello"} when it has to ask for its generation, and
// {kind: "request", generation, id, command} for each request.
using shell::page_bridge::Hello;
using shell::page_bridge::Message;
using shell::page_bridge::Request;

// Reads a message the isolated world posted. Anything that is not one of the two forms above
// (a command that is not a string, a generation that is not a whole number) is not
// well-formed and is refused with the error's message.
Result<Message> read_message(JSCValue* message);

// The reply that settles the page's promise: it resolves it with the JSON value (empty text:
// null) or rejects it with an Error whose message is the error's. It holds its own reference
// on WebKit's reply, so it may be called after the handler has returned; a reply that is
// dropped without being called rejects the promise (shell::page_bridge::make_reply), so no
// promise is left pending. Call it on the main thread.
PageReply make_reply(WebKitScriptMessageReply* reply, JSCValue* message);

} // namespace shell::gtk::page_bridge
