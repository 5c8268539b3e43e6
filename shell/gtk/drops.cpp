/*
 * Blanks the addresses that are not files inside the received drag data, and leaves data of other
 * targets untouched.
 */
#include "shell/gtk/drops.h"

#include "shell/core/dropped_addresses.h"
#include "shell/gtk/handle.h"

#include <cstddef>
#include <span>
#include <string_view>

namespace shell::gtk {

void keep_dropped_files_only(GtkSelectionData* data) {
    const StringHandle target(gdk_atom_name(gtk_selection_data_get_target(data)));
    const std::string_view name = target ? target.get() : "";
    if (name != "text/uri-list" && name != "_NETSCAPE_URL" && name != "text/x-moz-url") {
        return;
    }
    gint length = 0;
    // GTK hands the handlers its own buffer of what it received, writable.
    auto* bytes = const_cast<guchar*>(gtk_selection_data_get_data_with_length(data, &length));
    // GTK gives a negative length when nothing was received, which would become a huge size in the
    // cast below.
    if (bytes == nullptr || length <= 0) {
        return;
    }
    blank_all_but_files(
        std::span<char>(reinterpret_cast<char*>(bytes), static_cast<std::size_t>(length)));
}

} // namespace shell::gtk
