#pragma once

#include <string_view>

namespace tarnwick {

// The page-side global through which the title bar script sends its window commands. The shell
// must define it in every page, before the page's own scripts run, as an object whose
// invoke(command) method sends the command text and returns a promise.
inline constexpr std::string_view page_command_bridge_global = "__TARNWICK__";

// The title bar script (ui/titlebar.js) as it stands in the source tree, CR LF line ends
// included. The main window runs it at the start of every document in its top-level frame.
std::string_view title_bar_script();

} // namespace tarnwick
