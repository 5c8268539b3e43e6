#pragma once

// The backend's own dialogs, built apart from showing them so that tests can read them.

#include "shell/gtk/handle.h"

#include <gtk/gtk.h>

namespace shell::gtk {

using WidgetHandle = Handle<GtkWidget, gtk_widget_destroy>;

// The modal "Error" dialog shown when the web view runtime is missing, before the build fails:
// the error sign, one OK button that has the focus, and three paragraphs, the second with a
// link to the runtime's package. Built, not shown.
WidgetHandle make_runtime_missing_dialog();

// Shows that dialog and waits until the user has closed it.
void show_runtime_missing_dialog();

} // namespace shell::gtk
