#pragma once

#include "shell/core/app.h"
#include "src/server_bootstrap.h"

#include <string>

namespace tarnwick {

inline constexpr std::string_view main_window_label = "main";
inline constexpr std::string_view main_window_title = "Tarnwick";

// The address of the local server's interface: "http://127.0.0.1:<port>" read as a URL, so
// "http://127.0.0.1:7777/", and "http://127.0.0.1/" for port 80.
shell::Result<std::string> server_url(ServerPort port);

// The setup hook: opens the frameless main window on the server's interface, with the title
// bar script run at the start of every document of its top-level frame.
shell::Result<void> create_main_window(shell::App& app, ServerPort port);

} // namespace tarnwick
