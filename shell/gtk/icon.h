#pragma once

#include "shell/core/result.h"
#include "shell/core/window_description.h"
#include "shell/gtk/handle.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

namespace shell::gtk {

// The picture GTK is given as the window's icon (see icon.cpp for why it is at most 256 × 256).
// Fails when the system refuses the picture.
Result<ObjectHandle<GdkPixbuf>> make_icon(const Icon& icon);

} // namespace shell::gtk
