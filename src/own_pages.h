#pragma once

#include <string_view>

namespace tarnwick {

// The program's own pages, which the main window shows at the server's address in place of the
// server's page, with the title bar drawn into them like into every page, so that the frameless
// window can always be moved and closed. They hold only what is written here: no text of the
// server's and nothing from the network.

// Shown from the window's first frame until the server's page commits.
std::string_view waiting_page();

// Shown when a page of the server's address cannot be loaded (the server is not answering).
// Its Try again button loads the address that failed once more.
std::string_view unreachable_page();

// Shown when the page's process has ended twice in a short time (it crashed, or the system ended
// it). Its Reload button loads the page once more.
std::string_view stopped_page();

// The style sheet that leaves the title bar out of a printed page.
std::string_view print_style_sheet();

} // namespace tarnwick
