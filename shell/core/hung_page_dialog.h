#pragma once

// What the dialog offered for a page that stopped answering says
// (page_action::OfferHungPageDialog), the same in every backend: each shows it in the system's
// own kind of dialog and marks the buttons' access keys in its own way.

namespace shell::hung_page_dialog {

inline constexpr const char* title = "Page not responding";
inline constexpr const char* message = "The page is not responding.";
inline constexpr const char* detail =
    "You can wait for it to answer, or reload it, which ends what it is doing.";
// The buttons, in this order; the first letter of each is its access key.
inline constexpr const char* wait_label = "Wait";
inline constexpr const char* reload_label = "Reload";

} // namespace shell::hung_page_dialog
