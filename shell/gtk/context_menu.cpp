/*
 * Walks a context menu depth first, edits it in place and leaves out each item whose stock action
 * keeps() rejects.
 */
#include "shell/gtk/context_menu.h"

#include <vector>

namespace shell::gtk {

bool keeps(WebKitContextMenuAction action) {
    switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW:
        return false;
    // Separators and custom items land here as well, so they stay.
    default:
        return true;
    }
}

void trim_context_menu(WebKitContextMenu* menu) {
    // The items are collected first: removing one changes the menu's list.
    std::vector<WebKitContextMenuItem*> removed;
    for (GList* each = webkit_context_menu_get_items(menu); each != nullptr; each = each->next) {
        auto* item = static_cast<WebKitContextMenuItem*>(each->data);
        if (!keeps(webkit_context_menu_item_get_stock_action(item))) {
            removed.push_back(item);
        } else if (WebKitContextMenu* submenu = webkit_context_menu_item_get_submenu(item)) {
            // Only a kept item's submenu is walked, since a removed item takes its submenu with
            // it.
            trim_context_menu(submenu);
        }
    }
    for (auto* item : removed) {
        // The vector only borrows the items; the menu may free one here, so it is not used
        // afterwards.
        webkit_context_menu_remove(menu, item);
    }
}

} // namespace shell::gtk
