#pragma once

// The shell's backend for GTK 3 on X11 with WebKitGTK 4.1 as the web view.

#include "shell/core/backend.h"

namespace shell::gtk {

// Opens the display (X11 first: on Wayland GTK cannot place windows) and prepares one web
// context whose profile lives in the per-user local data folder joined with the
// application's identifier. Fails with "cannot open the display (DISPLAY is not set)" or
// "cannot open display <name>" when there is no display to open.
BackendFactory backend_factory();

} // namespace shell::gtk
