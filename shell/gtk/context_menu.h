#pragma once

// The web view's context menu: the engine's own items, less those that would open a window.
// The window is the program's only one, and the engine would open nothing for them (new windows
// go through the page policy, which never makes a second window).

#include <webkit2/webkit2.h>

namespace shell::gtk {

// Whether the menu keeps the engine's item for the action.
bool keeps(WebKitContextMenuAction action);

// Removes the items the menu does not keep, in its submenus too.
void trim_context_menu(WebKitContextMenu* menu);

} // namespace shell::gtk
