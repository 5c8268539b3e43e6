#pragma once

// The page-side scripts of the bridge, the .js files of this folder embedded at build time. Each
// is a function expression that the script below calls with the bridge's names (protocol.h), so
// that every name is spelled once, in C++, and with the page global's name where it defines one.

#include "shell/core/result.h"

#include <string>
#include <string_view>

namespace shell::page_bridge {

// The names the scripts are given, as the JSON object they read them from: bridge, requestEvent,
// replyEvent, hello, request, reply.
std::string script_names_json();

// Defines the page global of that name in the main world of the top frame, at document start,
// speaking through the request and reply events (protocol.h); the GTK backend's isolated world
// answers them (isolated_world_script). The name goes into the script's text, so anything but a
// plain identifier (ASCII letters, digits, "_" and "$", not starting with a digit) is refused.
Result<std::string> page_script(std::string_view global_name);

// The GTK backend's script of the isolated world (gtk/isolated_world.js).
std::string isolated_world_script();

// The Windows backend's page global, speaking through web messages (win32/web_messages.js);
// the name is checked as page_script checks it.
Result<std::string> web_message_page_script(std::string_view global_name);

} // namespace shell::page_bridge
