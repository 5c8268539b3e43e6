#pragma once

// What the web view takes of a drag from another program. The engine loads an address a drop
// carries when the page does not take the drop (see scripts/drop_guard.js, which has the page
// take every drop but one on a file field): of the addresses dragged in, it is given the user's
// files alone (shell/core/dropped_addresses.h). Links, data: and javascript: addresses still
// reach the page as the drag's text.

#include <gtk/gtk.h>

namespace shell::gtk {

// Leaves the addresses the data holds, if it is a list of addresses, to the files among them.
// The data is changed where it lies: GTK frees the bytes it received itself once the handlers
// have run, so they cannot be replaced.
void keep_dropped_files_only(GtkSelectionData* data);

} // namespace shell::gtk
