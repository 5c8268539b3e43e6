// A stand-in desktop notification service for the end-to-end tests: it owns
// org.freedesktop.Notifications on the session bus it is started on, writes the summary and body
// of every notification it is sent to the log file it is given, one tab-separated line each, and
// prints "ready" once it owns the name. On SIGUSR1 it reports the last notification clicked, as a
// desktop does when the user clicks it (its "default" action). stand_in_notifications <log file>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <gio/gio.h>
#include <glib-unix.h>
#include <string>

namespace {

constexpr const char* interface_xml = R"XML(
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
      <arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
  </interface>
</node>)XML";

struct Service {
    std::string log;
    guint32 next_id = 1;
    GDBusConnection* bus = nullptr;
};

void on_call(GDBusConnection* /*bus*/, const gchar* /*sender*/, const gchar* /*path*/,
             const gchar* /*interface*/, const gchar* method, GVariant* parameters,
             GDBusMethodInvocation* invocation, gpointer data) {
    auto* service = static_cast<Service*>(data);
    const std::string name(method);
    if (name == "Notify") {
        const gchar* summary = nullptr;
        const gchar* body = nullptr;
        g_variant_get_child(parameters, 3, "&s", &summary);
        g_variant_get_child(parameters, 4, "&s", &body);
        std::ofstream(service->log, std::ios::app) << summary << '\t' << body << '\n';
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", service->next_id++));
    } else if (name == "GetCapabilities") {
        const gchar* capabilities[] = {"body", "actions", nullptr};
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", capabilities));
    } else if (name == "GetServerInformation") {
        g_dbus_method_invocation_return_value(
            invocation, g_variant_new("(ssss)", "stand-in", "tests", "1", "1.2"));
    } else {
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: stand_in_notifications <log file>\n");
        return 2;
    }
    Service service{argv[1]};
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(interface_xml, nullptr);
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    static const GDBusInterfaceVTable table = {on_call, nullptr, nullptr, {}};
    struct Owner {
        GDBusNodeInfo* node;
        Service* service;
    } owner{node, &service};
    g_bus_own_name(
        G_BUS_TYPE_SESSION, "org.freedesktop.Notifications", G_BUS_NAME_OWNER_FLAGS_NONE,
        [](GDBusConnection* bus, const gchar* /*name*/, gpointer data) {
            auto* made = static_cast<Owner*>(data);
            made->service->bus = bus;
            g_dbus_connection_register_object(bus, "/org/freedesktop/Notifications",
                                              made->node->interfaces[0], &table, made->service,
                                              nullptr, nullptr);
        },
        [](GDBusConnection* /*bus*/, const gchar* /*name*/, gpointer /*data*/) {
            std::printf("ready\n");
            std::fflush(stdout);
        },
        [](GDBusConnection* /*bus*/, const gchar* /*name*/, gpointer /*data*/) {
            std::fprintf(stderr, "stand_in_notifications: the name is taken or the bus is gone\n");
            std::exit(1);
        },
        &owner, nullptr);
    g_unix_signal_add(
        SIGUSR1,
        [](gpointer data) -> gboolean {
            auto* clicked = static_cast<Service*>(data);
            if (clicked->bus != nullptr && clicked->next_id > 1) {
                g_dbus_connection_emit_signal(
                    clicked->bus, nullptr, "/org/freedesktop/Notifications",
                    "org.freedesktop.Notifications", "ActionInvoked",
                    g_variant_new("(us)", clicked->next_id - 1, "default"), nullptr);
            }
            return G_SOURCE_CONTINUE;
        },
        &service);
    g_unix_signal_add(
        SIGTERM,
        [](gpointer data) {
            g_main_loop_quit(static_cast<GMainLoop*>(data));
            return G_SOURCE_REMOVE;
        },
        loop);
    g_main_loop_run(loop);
    g_main_loop_unref(loop);
    g_dbus_node_info_unref(node);
    return 0;
}
