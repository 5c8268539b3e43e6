/*
 * Reaches the desktop through GLib and GIO without holding up the main loop. Launches and
 * notifications are started and their outcome is dropped, while the folder lookup answers at once.
 * Launching relies on overridden_variables() to know what to hide from the started program.
 */
#include "shell/gtk/desktop.h"

#include "shell/gtk/environment_override.h"
#include "shell/gtk/handle.h"

#include <gio/gio.h>
#include <memory>

namespace shell::gtk {

void open_with_default_handler(GtkWindow* window, const std::string& address) {
    const ObjectHandle<GdkAppLaunchContext> context(
        gdk_display_get_app_launch_context(gtk_widget_get_display(GTK_WIDGET(window))));
    // Unsetting on the context changes only the launched program's environment; this process keeps
    // the variables for its own libraries.
    for (const auto& name : overridden_variables()) {
        g_app_launch_context_unsetenv(G_APP_LAUNCH_CONTEXT(context.get()), name.c_str());
    }
    g_app_info_launch_default_for_uri_async(address.c_str(), G_APP_LAUNCH_CONTEXT(context.get()),
                                            nullptr, nullptr, nullptr);
}

std::filesystem::path download_folder() {
    // GLib owns this string and returns null where the desktop names no such folder; the returned
    // path holds a copy.
    if (const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD); folder != nullptr) {
        return folder;
    }
    return std::filesystem::path(g_get_home_dir()) / "Downloads";
}

void notify(const std::string& summary, const std::string& body) {
    // The session bus is looked up and the message sent without waiting for either.
    struct Message {
        std::string summary;
        std::string body;
    };
    g_bus_get(
        G_BUS_TYPE_SESSION, nullptr,
        [](GObject* /*source*/, GAsyncResult* result, gpointer data) {
            // Takes back the ownership released at the end of g_bus_get's arguments, so the
            // message is freed on the early return too.
            const std::unique_ptr<Message> message(static_cast<Message*>(data));
            const ObjectHandle<GDBusConnection> bus(g_bus_get_finish(result, nullptr));
            if (!bus) {
                return;
            }
            const char* application = g_get_application_name();
            // The format's ^as reads strings up to the null, so this is an empty list of actions.
            const char* no_actions[] = {nullptr};
            // The 0 replaces no earlier notification, and the last -1 leaves the expiry to the
            // service.
            g_dbus_connection_call(
                bus.get(), "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                "org.freedesktop.Notifications", "Notify",
                g_variant_new("(susss^as@a{sv}i)", application != nullptr ? application : "", 0U,
                              "", message->summary.c_str(), message->body.c_str(), no_actions,
                              g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0), -1),
                nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
        },
        std::make_unique<Message>(Message{summary, body}).release());
}

} // namespace shell::gtk
