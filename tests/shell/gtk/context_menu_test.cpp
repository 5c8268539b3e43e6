// The web view's context menu: the engine's items, less those that would open another window.

#include "shell/gtk/context_menu.h"
#include "shell/gtk/handle.h"
#include "tests/shell/gtk/gtk_test_fixture.h"
#include "tests/shell/gtk/web_view_tools.h"

#include <algorithm>
#include <iterator>
#include <set>
#include <vector>

namespace shell::gtk::testing {
namespace {

using tarnwick::testing::pump_until;

// The ones that would open a window; every other action of the engine's stays.
const std::set<WebKitContextMenuAction> window_openers = {
    WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW,
    WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW,
    WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW,
    WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW,
    WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW,
};

std::vector<WebKitContextMenuAction> actions_of(WebKitContextMenu* menu) {
    std::vector<WebKitContextMenuAction> actions;
    for (GList* each = webkit_context_menu_get_items(menu); each != nullptr; each = each->next) {
        actions.push_back(webkit_context_menu_item_get_stock_action(
            static_cast<WebKitContextMenuItem*>(each->data)));
    }
    return actions;
}

bool has(const std::vector<WebKitContextMenuAction>& actions, WebKitContextMenuAction action) {
    return std::ranges::find(actions, action) != actions.end();
}

TEST(ContextMenuTest, EveryStockItemStaysButThoseThatOpenAWindowInTheMenuAndItsSubmenus) {
    // Every stock action the engine has, in the menu and again in a submenu of it.
    std::vector<WebKitContextMenuAction> all;
    auto* actions =
        static_cast<GEnumClass*>(g_type_class_ref(webkit_context_menu_action_get_type()));
    for (guint i = 0; i < actions->n_values; ++i) {
        const auto action = static_cast<WebKitContextMenuAction>(actions->values[i].value);
        if (action != WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION &&
            action != WEBKIT_CONTEXT_MENU_ACTION_CUSTOM) {
            all.push_back(action);
        }
    }
    g_type_class_unref(actions);
    ASSERT_GT(all.size(), 40U);
    const ObjectHandle<WebKitContextMenu> menu(webkit_context_menu_new());
    WebKitContextMenu* submenu = webkit_context_menu_new();
    for (const auto action : all) {
        webkit_context_menu_append(menu.get(),
                                   webkit_context_menu_item_new_from_stock_action(action));
        webkit_context_menu_append(submenu, webkit_context_menu_item_new_from_stock_action(action));
    }
    webkit_context_menu_append(menu.get(),
                               webkit_context_menu_item_new_with_submenu("More", submenu));

    trim_context_menu(menu.get());

    std::vector<WebKitContextMenuAction> kept;
    std::ranges::copy_if(all, std::back_inserter(kept),
                         [](auto action) { return !window_openers.contains(action); });
    auto in_menu = actions_of(menu.get());
    ASSERT_FALSE(in_menu.empty());
    // The submenu's item, an item of the program's, is last.
    EXPECT_EQ(in_menu.back(), WEBKIT_CONTEXT_MENU_ACTION_CUSTOM);
    in_menu.pop_back();
    EXPECT_EQ(in_menu, kept);
    EXPECT_EQ(actions_of(submenu), kept);
    for (const auto action : all) {
        EXPECT_EQ(keeps(action), !window_openers.contains(action)) << action;
    }
}

// What the menu held when it was about to be shown; the menu is not shown.
gboolean record_menu(WebKitWebView* /*web_view*/, WebKitContextMenu* menu, GdkEvent* /*event*/,
                     WebKitHitTestResult* /*hit*/, gpointer shown) {
    *static_cast<std::vector<WebKitContextMenuAction>*>(shown) = actions_of(menu);
    return TRUE;
}

TEST_F(GtkBackendTest, TheMenuOfALinkedImageHasTheEnginesItemsButNoNewWindow) {
    serve("/picture.svg",
          {"image/svg+xml", "<svg xmlns='http://www.w3.org/2000/svg' width='600' height='400'>"
                            "<rect width='600' height='400' fill='#369'/></svg>"});
    serve("/",
          {"text/html; charset=utf-8",
           "<!doctype html><html><body style='margin:0'><a href='/next'><img id='picture' "
           "src='/picture.svg' width='600' height='400'></a><script>"
           "if (picture.complete) fetch('/shown'); else picture.onload = () => fetch('/shown');"
           "</script></body></html>"});
    const auto description = frameless_window("context-menu", "/");
    ASSERT_NO_FATAL_FAILURE(open(description));
    ASSERT_TRUE(pump_until([&] { return m_server->wait_for_request("/shown", 0ms).has_value(); },
                           wait_limit));
    WebKitWebView* web_view = web_view_of(description.title);
    ASSERT_NE(web_view, nullptr);
    std::vector<WebKitContextMenuAction> shown;
    const auto recorder =
        g_signal_connect_data(web_view, "context-menu", reinterpret_cast<GCallback>(&record_menu),
                              &shown, nullptr, G_CONNECT_AFTER);

    // The user's right click, in the middle of the picture.
    const auto geometry = tarnwick::testing::window_geometry(m_window_id);
    ASSERT_TRUE(geometry.has_value());
    ASSERT_TRUE(tarnwick::testing::run_x_tool("xdotool",
                                              {"mousemove", std::to_string(geometry->x + 300),
                                               std::to_string(geometry->y + 200), "click", "3"}));
    const bool came = pump_until([&] { return !shown.empty(); }, wait_limit);
    g_signal_handler_disconnect(web_view, recorder);
    ASSERT_TRUE(came) << "no context menu";

    for (const auto action :
         {WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK, WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK,
          WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD,
          WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK,
          WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD,
          WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_URL_TO_CLIPBOARD}) {
        EXPECT_TRUE(has(shown, action)) << "the engine's item " << action << " is missing";
    }
    for (const auto action : window_openers) {
        EXPECT_FALSE(has(shown, action)) << "the menu offers a new window: " << action;
    }
}

} // namespace
} // namespace shell::gtk::testing
