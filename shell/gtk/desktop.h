#pragma once

// The desktop's services the page policy's actions use: the default handler for an address, the
// user's download folder and desktop notifications.

#include <filesystem>
#include <gtk/gtk.h>
#include <string>

namespace shell::gtk {

// Hands the address to the desktop's default handler for it (the user's browser, mail program),
// as the window's launch, in the environment the program was given: without the variables the
// program sets for WebKit's processes. Nothing is reported: an address with no handler is not
// opened.
void open_with_default_handler(GtkWindow* window, const std::string& address);

// The user's download folder: the desktop's, else "Downloads" in the home folder.
std::filesystem::path download_folder();

// A desktop notification (org.freedesktop.Notifications on the session bus), sent without
// waiting; nothing happens where no notification service runs.
void notify(const std::string& summary, const std::string& body);

} // namespace shell::gtk
