// GTK parses the user's theme once the first window's page has started loading, and with it
// WebKit's processes, and before anything is shown; a theme the user chose with GTK_THEME is
// GTK's from the start.

#include "tests/shell/gtk/child_processes.h"
#include "tests/shell/gtk/gtk_test_fixture.h"

#include <cstdlib>
#include <gtk/gtk.h>
#include <string>
#include <vector>

namespace shell::gtk::testing {
namespace {

// Whether GTK's styles for a window come from a theme: every theme GTK carries names the colour.
bool theme_is_loaded() {
    GtkStyleContext* context = gtk_style_context_new();
    GtkWidgetPath* path = gtk_widget_path_new();
    gtk_widget_path_append_type(path, GTK_TYPE_WINDOW);
    gtk_style_context_set_path(context, path);
    gtk_widget_path_unref(path);
    GdkRGBA colour{};
    const bool found = gtk_style_context_lookup_color(context, "theme_bg_color", &colour) != FALSE;
    g_object_unref(context);
    return found;
}

bool any_window_visible() {
    GList* windows = gtk_window_list_toplevels();
    bool visible = false;
    for (GList* item = windows; item != nullptr; item = item->next) {
        visible = visible || gtk_widget_get_visible(GTK_WIDGET(item->data)) != FALSE;
    }
    g_list_free(windows);
    return visible;
}

// What was true each time GTK was told to load its theme again.
struct ThemeLoad {
    std::size_t web_processes = 0;
    bool window_visible = false;
};

// Records each time GTK is told to load the theme of the default display again, while it lives.
class ThemeLoads {
public:
    ThemeLoads()
        : m_settings(gtk_settings_get_default()),
          m_handler(g_signal_connect(m_settings, "notify::gtk-theme-name", G_CALLBACK(&record),
                                     &m_loads)) {}
    ThemeLoads(const ThemeLoads&) = delete;
    ThemeLoads& operator=(const ThemeLoads&) = delete;
    ~ThemeLoads() { g_signal_handler_disconnect(m_settings, m_handler); }

    [[nodiscard]] const std::vector<ThemeLoad>& loads() const { return m_loads; }

private:
    static void record(GObject* /*settings*/, GParamSpec* /*name*/, gpointer loads) {
        static_cast<std::vector<ThemeLoad>*>(loads)->push_back(
            {children_named("WebKitWebProcess").size(), any_window_visible()});
    }

    GtkSettings* m_settings;
    std::vector<ThemeLoad> m_loads;
    gulong m_handler;
};

TEST_F(GtkBackendTest, TheUsersThemeIsParsedWhileWebKitsProcessesStartAndBeforeTheWindowShows) {
    ASSERT_EQ(std::getenv("GTK_THEME"), nullptr) << "GTK_THEME is set by whoever runs the test";
    ASSERT_NO_FATAL_FAILURE(start());
    // GTK's settings exist, without a theme so far.
    EXPECT_FALSE(theme_is_loaded());
    std::vector<ThemeLoad> loads;
    {
        const ThemeLoads recorder;
        serve("/themed.html", page_with_script(R"JS(report("/shown", {});)JS"));
        ASSERT_NO_FATAL_FAILURE(open(frameless_window("theme", "/themed.html")));
        (void)wait_for_report("/shown");
        loads = recorder.loads();
    }

    ASSERT_EQ(loads.size(), 1U) << "the theme was to be loaded once, after the window was made";
    EXPECT_GE(loads[0].web_processes, 1U) << "WebKit's web process had not been started";
    EXPECT_FALSE(loads[0].window_visible) << "a window was shown before the theme";
    EXPECT_TRUE(theme_is_loaded());

    // The empty theme's name was GTK's for a moment only: neither this process nor WebKit's
    // have it.
    EXPECT_EQ(std::getenv("GTK_THEME"), nullptr);
    auto children = children_named("WebKitWebProcess");
    const auto network = children_named("WebKitNetworkProcess");
    children.insert(children.end(), network.begin(), network.end());
    for (const int child : children) {
        for (const auto& entry : environment_of(child)) {
            EXPECT_FALSE(entry.starts_with("GTK_THEME=")) << "process " << child << ": " << entry;
        }
    }
}

TEST_F(GtkBackendTest, AThemeTheUserChoseIsGtksFromTheStart) {
    ASSERT_EQ(std::getenv("GTK_THEME"), nullptr) << "GTK_THEME is set by whoever runs the test";
    ASSERT_EQ(::setenv("GTK_THEME", "HighContrast", 1), 0);
    ASSERT_NO_FATAL_FAILURE(start());
    EXPECT_TRUE(theme_is_loaded());
    const ThemeLoads recorder;
    ASSERT_NO_FATAL_FAILURE(open(frameless_window("chosen-theme", "/")));
    EXPECT_TRUE(recorder.loads().empty()) << "the theme was loaded again";
    EXPECT_STREQ(std::getenv("GTK_THEME"), "HighContrast");
    ::unsetenv("GTK_THEME");
}

} // namespace
} // namespace shell::gtk::testing
