// The web view's context menu: the engine's items, less those that would open another window.

#include "shell/gtk/context_menu.h"
#include "shell/gtk/handle.h"
#include "tests/shell/gtk/gtk_test_fixture.h"
#include "tests/shell/gtk/web_view_tools.h"
#include "tests/support/process_runner.h"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <set>
#include <string>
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

using MenuRecorder = gboolean (*)(WebKitWebView*, WebKitContextMenu*, GdkEvent*,
                                  WebKitHitTestResult*, gpointer);

// The user's right click at 300, 200 in the window; true once `record` has heard of the menu
// and filled `shown` with its actions.
bool right_click_menu(WebKitWebView* web_view, const std::string& window_id, MenuRecorder record,
                      std::vector<WebKitContextMenuAction>& shown) {
    const auto geometry = tarnwick::testing::window_geometry(window_id);
    if (!geometry) {
        return false;
    }
    const auto recorder =
        g_signal_connect_data(web_view, "context-menu", reinterpret_cast<GCallback>(record), &shown,
                              nullptr, G_CONNECT_AFTER);
    const bool clicked =
        tarnwick::testing::run_x_tool("xdotool", {"mousemove", std::to_string(geometry->x + 300),
                                                  std::to_string(geometry->y + 200), "click", "3"})
            .has_value();
    const bool came = clicked && pump_until([&] { return !shown.empty(); }, wait_limit);
    g_signal_handler_disconnect(web_view, recorder);
    return came;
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
    // The user's right click, in the middle of the picture.
    std::vector<WebKitContextMenuAction> shown;
    ASSERT_TRUE(right_click_menu(web_view, m_window_id, &record_menu, shown)) << "no context menu";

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

std::set<std::string> names_in(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// What the menu held when it was about to be shown, less its separators; the menu is shown.
gboolean record_shown_menu(WebKitWebView* /*web_view*/, WebKitContextMenu* menu,
                           GdkEvent* /*event*/, WebKitHitTestResult* /*hit*/, gpointer shown) {
    auto& actions = *static_cast<std::vector<WebKitContextMenuAction>*>(shown);
    for (GList* each = webkit_context_menu_get_items(menu); each != nullptr; each = each->next) {
        auto* item = static_cast<WebKitContextMenuItem*>(each->data);
        if (webkit_context_menu_item_is_separator(item) == FALSE) {
            actions.push_back(webkit_context_menu_item_get_stock_action(item));
        }
    }
    return FALSE;
}

// The engine's own item downloads the way every download of the window goes: into the download
// folder, under a name no file there has.
TEST_F(GtkBackendTest, TheMenusDownloadOfALinkSavesItBesideAFileOfTheSameName) {
    const auto downloads = use_private_user_folders();
    const std::string figures = "day,figure\nmonday,12\n";
    serve("/report.csv", {"text/csv", figures});
    serve("/", {"text/html; charset=utf-8",
                "<!doctype html><html><body style='margin:0'><a href='/report.csv' "
                "style='display:block;width:600px;height:400px;background:#369'>report</a>"
                "<script>fetch('/shown');</script></body></html>"});
    std::filesystem::remove_all(downloads);
    tarnwick::testing::write_file(downloads / "report.csv", "the user's own figures");
    const auto description = frameless_window("download-link", "/");
    ASSERT_NO_FATAL_FAILURE(open(description));
    ASSERT_TRUE(pump_until([&] { return m_server->wait_for_request("/shown", 0ms).has_value(); },
                           wait_limit));
    WebKitWebView* web_view = web_view_of(description.title);
    ASSERT_NE(web_view, nullptr);
    // The user's right click on the link, then the item chosen with the keys.
    std::vector<WebKitContextMenuAction> shown;
    ASSERT_TRUE(right_click_menu(web_view, m_window_id, &record_shown_menu, shown))
        << "no context menu";
    const auto item = std::ranges::find(shown, WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK);
    ASSERT_NE(item, shown.end()) << "the menu has no download of the link";
    // The menu takes the keys once it is on screen.
    tarnwick::testing::pump_for(300ms);
    std::vector<std::string> keys{"key", "--delay", "50"};
    keys.insert(keys.end(), static_cast<std::size_t>(item - shown.begin()) + 1, "Down");
    keys.emplace_back("Return");
    ASSERT_TRUE(tarnwick::testing::run_x_tool("xdotool", keys));

    const auto saved = downloads / "report (1).csv";
    EXPECT_TRUE(pump_until(
        [&] {
            return std::filesystem::exists(saved) && tarnwick::testing::read_file(saved) == figures;
        },
        wait_limit))
        << ::testing::PrintToString(names_in(downloads));
    EXPECT_EQ(tarnwick::testing::read_file(downloads / "report.csv"), "the user's own figures");
    // Nothing else is left there, a temporary file neither.
    tarnwick::testing::pump_for(500ms);
    EXPECT_EQ(names_in(downloads), (std::set<std::string>{"report (1).csv", "report.csv"}));
}

} // namespace
} // namespace shell::gtk::testing
