#include "shell/gtk/theme.h"

#include "shell/gtk/environment_override.h"
#include "start_theme_gresource.h"

#include <gtk/gtk.h>
#include <mutex>
#include <utility>

namespace shell::gtk {
namespace {

// GTK looks a theme up among the resources of the process first, under this name
// (start_theme/start_theme.gresource.xml), before the folders of installed themes.
constexpr const char* start_theme_name = "TarnwickDesktopStart";

bool register_start_theme() {
    const auto bytes = embedded::start_theme_gresource();
    GBytes* data = g_bytes_new_static(bytes.data(), bytes.size());
    GError* error = nullptr;
    // Registered for the life of the process, as GTK's own resources are.
    GResource* resource = g_resource_new_from_data(data, &error);
    g_bytes_unref(data);
    if (resource == nullptr) {
        g_clear_error(&error);
        return false;
    }
    g_resources_register(resource);
    g_resource_unref(resource);
    return true;
}

} // namespace

DeferredTheme DeferredTheme::begin() {
    static std::once_flag first_backend;
    bool pending = false;
    std::call_once(first_backend, [&] {
        if (!register_start_theme()) {
            return;
        }
        // GTK reads GTK_THEME each time it loads the theme. It is set only while the settings
        // are made: nothing is started meanwhile that could inherit it.
        const EnvironmentOverride theme("GTK_THEME", start_theme_name);
        if (theme.is_active() && gtk_settings_get_default() != nullptr) {
            pending = true;
        }
    });
    return DeferredTheme(pending);
}

DeferredTheme::DeferredTheme(DeferredTheme&& other) noexcept
    : m_pending(std::exchange(other.m_pending, false)) {}

DeferredTheme::~DeferredTheme() {
    load();
}

void DeferredTheme::load() {
    if (!std::exchange(m_pending, false)) {
        return;
    }
    // GTK loads the theme again whenever its name is said to have changed; with GTK_THEME gone,
    // that is the user's theme (the settings' name, and its dark variant where that is chosen).
    // The name itself is left as the desktop gave it, so that it goes on following the desktop.
    if (GtkSettings* settings = gtk_settings_get_default()) {
        g_object_notify(G_OBJECT(settings), "gtk-theme-name");
    }
}

} // namespace shell::gtk
