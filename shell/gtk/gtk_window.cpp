#include "shell/gtk/gtk_window.h"

#include "shell/gtk/page_bridge.h"
#include "shell/gtk/system_checks.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <sstream>
#include <vector>

namespace shell::gtk {

namespace {

// How thick, in logical pixels, the invisible resize border of a frameless window is.
constexpr int resize_border = 6;

using UserScriptHandle = Handle<WebKitUserScript, webkit_user_script_unref>;

GdkWindowEdge to_gdk_edge(ResizeEdge edge) {
    switch (edge) {
    case ResizeEdge::NorthWest:
        return GDK_WINDOW_EDGE_NORTH_WEST;
    case ResizeEdge::North:
        return GDK_WINDOW_EDGE_NORTH;
    case ResizeEdge::NorthEast:
        return GDK_WINDOW_EDGE_NORTH_EAST;
    case ResizeEdge::West:
        return GDK_WINDOW_EDGE_WEST;
    case ResizeEdge::East:
        return GDK_WINDOW_EDGE_EAST;
    case ResizeEdge::SouthWest:
        return GDK_WINDOW_EDGE_SOUTH_WEST;
    case ResizeEdge::South:
        return GDK_WINDOW_EDGE_SOUTH;
    case ResizeEdge::SouthEast:
        return GDK_WINDOW_EDGE_SOUTH_EAST;
    }
    return GDK_WINDOW_EDGE_SOUTH_EAST;
}

const char* cursor_name(GdkWindowEdge edge) {
    switch (edge) {
    case GDK_WINDOW_EDGE_NORTH_WEST:
        return "nw-resize";
    case GDK_WINDOW_EDGE_NORTH:
        return "n-resize";
    case GDK_WINDOW_EDGE_NORTH_EAST:
        return "ne-resize";
    case GDK_WINDOW_EDGE_WEST:
        return "w-resize";
    case GDK_WINDOW_EDGE_EAST:
        return "e-resize";
    case GDK_WINDOW_EDGE_SOUTH_WEST:
        return "sw-resize";
    case GDK_WINDOW_EDGE_SOUTH:
        return "s-resize";
    case GDK_WINDOW_EDGE_SOUTH_EAST:
        return "se-resize";
    }
    return "default";
}

// A logical size for GTK: whole pixels, at least 1, within what GTK's int can hold.
Result<int> to_logical_pixels(double value, const char* what) {
    if (!std::isfinite(value) || value < 1 || value > INT_MAX / 8) {
        std::ostringstream text;
        text << "invalid window size: the " << what << " " << value
             << " is not a size a window can have";
        return fail(text.str());
    }
    return static_cast<int>(std::lround(value));
}

// The window's icon: the program's pixels used where they lie when the picture is at most
// 256 × 256, else a copy of at most 256 × 256 in its place: the icon's own smaller copy where it
// has one that fits, else the picture scaled down. GDK puts an X window's icons into one
// property of at most 262144 values and silently drops every icon from the first one that does
// not fit; a 512 × 512 picture (262146 values) does not, and task bars would show no icon at
// all. The larger picture is not handed to GTK beside its copy either: GDK also draws the
// window's old-style icon (WM_HINTS) from the largest icon it has, reading every pixel of it
// and sending the X server a copy, which costs the program a megabyte of memory for an icon
// that task bars do not read.
constexpr int largest_property_icon = 256;

Result<ObjectHandle<GdkPixbuf>> wrap_pixels(const Icon& icon) {
    ObjectHandle<GdkPixbuf> pixbuf(gdk_pixbuf_new_from_data(
        icon.rgba().data(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width()),
        static_cast<int>(icon.height()), static_cast<int>(icon.width()) * 4, nullptr, nullptr));
    if (!pixbuf) {
        return fail("the system refused the window icon");
    }
    return pixbuf;
}

Result<ObjectHandle<GdkPixbuf>> make_icon(const Icon& icon) {
    if (icon.width() > INT_MAX / 4 || icon.height() > INT_MAX / 4) {
        return fail("the system refused the window icon: it is too large");
    }
    const int width = static_cast<int>(icon.width());
    const int height = static_cast<int>(icon.height());
    if (width <= largest_property_icon && height <= largest_property_icon) {
        return wrap_pixels(icon);
    }
    const auto copy = icon.smaller_copy();
    if (copy && copy->width() <= largest_property_icon && copy->height() <= largest_property_icon) {
        return wrap_pixels(*copy);
    }
    auto original = wrap_pixels(icon);
    if (!original) {
        return std::unexpected(original.error());
    }
    const double shrink =
        static_cast<double>(largest_property_icon) / static_cast<double>(std::max(width, height));
    ObjectHandle<GdkPixbuf> smaller(gdk_pixbuf_scale_simple(
        original->get(), std::max(1, static_cast<int>(std::lround(width * shrink))),
        std::max(1, static_cast<int>(std::lround(height * shrink))), GDK_INTERP_BILINEAR));
    if (!smaller) {
        return fail("the system refused the window icon");
    }
    return smaller;
}

void add_script(WebKitUserContentManager* manager, std::string_view source,
                WebKitUserContentInjectedFrames frames, const char* world) {
    const std::string text(source);
    const UserScriptHandle script(
        world == nullptr
            ? webkit_user_script_new(text.c_str(), frames,
                                     WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr)
            : webkit_user_script_new_for_world(text.c_str(), frames,
                                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world,
                                               nullptr, nullptr));
    webkit_user_content_manager_add_script(manager, script.get());
}

using SecurityOriginHandle = Handle<WebKitSecurityOrigin, webkit_security_origin_unref>;

// The origin of the address as WebKit serializes it ("http://127.0.0.1:7777"); nothing when it
// has none WebKit can name.
std::optional<std::string> origin_of(const char* uri) {
    const SecurityOriginHandle origin(webkit_security_origin_new_for_uri(uri));
    if (!origin) {
        return std::nullopt;
    }
    const StringHandle text(webkit_security_origin_to_string(origin.get()));
    if (!text || std::string_view(text.get()) == "null") {
        return std::nullopt;
    }
    return std::string(text.get());
}

std::int32_t to_physical(int logical, int scale) {
    return static_cast<std::int32_t>(logical) * scale;
}

std::uint32_t to_physical_size(int logical, int scale) {
    return logical <= 0 ? 0
                        : static_cast<std::uint32_t>(logical) * static_cast<std::uint32_t>(scale);
}

} // namespace

Result<std::unique_ptr<GtkWindowBackend>>
GtkWindowBackend::create(const WindowDescription& description, WindowCallbacks callbacks,
                         WebKitWebContext* context, Acceleration acceleration) {
    // Everything that can fail comes first, so a failure leaves no window behind.
    const auto width = to_logical_pixels(description.inner_size.width, "width");
    if (!width) {
        return std::unexpected(width.error());
    }
    const auto height = to_logical_pixels(description.inner_size.height, "height");
    if (!height) {
        return std::unexpected(height.error());
    }
    std::optional<GdkGeometry> minimum;
    if (description.min_inner_size) {
        const auto min_width =
            to_logical_pixels(description.min_inner_size->width, "minimum width");
        if (!min_width) {
            return std::unexpected(min_width.error());
        }
        const auto min_height =
            to_logical_pixels(description.min_inner_size->height, "minimum height");
        if (!min_height) {
            return std::unexpected(min_height.error());
        }
        minimum = GdkGeometry{};
        minimum->min_width = *min_width;
        minimum->min_height = *min_height;
    }
    ObjectHandle<GdkPixbuf> icon;
    if (description.icon) {
        auto made = make_icon(*description.icon);
        if (!made) {
            return std::unexpected(made.error());
        }
        icon = std::move(*made);
    }
    std::optional<std::string> bridge_script;
    if (!description.page_bridge_global.empty()) {
        auto script = shell::page_bridge::page_script(description.page_bridge_global);
        if (!script) {
            return std::unexpected(script.error());
        }
        bridge_script = std::move(*script);
    }

    // GTK keeps its own reference on a toplevel until it is destroyed; ours keeps the object
    // valid for disconnecting after that.
    auto window = retain(GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL)));
    GtkWindow* raw_window = window.get();
    gtk_window_set_title(raw_window, description.title.c_str());
    if (icon) {
        // GTK takes its own reference.
        gtk_window_set_icon(raw_window, icon.get());
    }
    gtk_window_set_decorated(raw_window, description.decorated ? TRUE : FALSE);
    gtk_window_set_resizable(raw_window, description.resizable ? TRUE : FALSE);
    gtk_window_set_default_size(raw_window, *width, *height);
    if (minimum) {
        gtk_window_set_geometry_hints(raw_window, nullptr, &*minimum, GDK_HINT_MIN_SIZE);
    }
    if (!description.focused) {
        gtk_window_set_focus_on_map(raw_window, FALSE);
    }

    // One content manager per web view: the bridge's handler and scripts belong to this
    // window alone. The bridge's scripts come first, so the page global exists before any
    // initialization script of the window runs.
    ObjectHandle<WebKitUserContentManager> content_manager(webkit_user_content_manager_new());
    if (bridge_script) {
        add_script(content_manager.get(), *bridge_script, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                   nullptr);
    }
    add_script(content_manager.get(), page_bridge::isolated_script(),
               WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, page_bridge::world_name);
    for (const auto& script : description.initialization_scripts) {
        add_script(content_manager.get(), script.source,
                   script.frames == ScriptFrames::MainFrameOnly
                       ? WEBKIT_USER_CONTENT_INJECT_TOP_FRAME
                       : WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                   nullptr);
    }

    const ObjectHandle<WebKitSettings> settings(webkit_settings_new());
    if (acceleration == Acceleration::Never) {
        webkit_settings_set_hardware_acceleration_policy(settings.get(),
                                                         WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    }
    auto web_view = adopt_floating(WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                     content_manager.get(), "settings", settings.get(), nullptr)));
    gtk_container_add(GTK_CONTAINER(raw_window), GTK_WIDGET(web_view.get()));

    auto backend = std::make_unique<GtkWindowBackend>(ConstructionKey{}, std::move(callbacks),
                                                      std::move(window), std::move(web_view),
                                                      std::move(content_manager));
    backend->m_address = description.url;
    backend->m_unreachable_page = description.unreachable_page;
    backend->connect_signals();

    if (description.waiting_page.empty()) {
        webkit_web_view_load_uri(backend->m_web_view.get(), description.url.c_str());
    } else {
        // The waiting page is the window's first page, committed at the address so that its
        // title bar works; reloading it loads the address. The address's own load starts once
        // the waiting page has committed (on_load_changed): started now, it would replace the
        // waiting page's load before anything is shown, and the window would stay blank until
        // the server answers.
        backend->m_waiting = true;
        webkit_web_view_load_alternate_html(backend->m_web_view.get(),
                                            description.waiting_page.c_str(),
                                            description.url.c_str(), description.url.c_str());
    }
    // The window itself stays hidden: the shell shows it once it is in place.
    gtk_widget_show(GTK_WIDGET(backend->m_web_view.get()));
    return backend;
}

GtkWindowBackend::GtkWindowBackend(ConstructionKey /*key*/, WindowCallbacks callbacks,
                                   ObjectHandle<GtkWindow> window,
                                   ObjectHandle<WebKitWebView> web_view,
                                   ObjectHandle<WebKitUserContentManager> content_manager)
    : m_callbacks(std::move(callbacks)), m_window(std::move(window)),
      m_web_view(std::move(web_view)), m_content_manager(std::move(content_manager)),
      m_screen(retain(gtk_widget_get_screen(GTK_WIDGET(m_window.get())))) {}

void GtkWindowBackend::connect_signals() {
    gpointer self = this;
    connect_signal(m_window.get(), "configure-event", &on_configure, self);
    connect_signal(m_window.get(), "window-state-event", &on_window_state, self);
    connect_signal(m_window.get(), "map-event", &on_map, self);
    connect_signal(m_window.get(), "unmap-event", &on_unmap, self);
    connect_signal(m_window.get(), "notify::scale-factor", &on_scale_factor, self);
    connect_signal(m_screen.get(), "monitors-changed", &on_monitors_changed, self);
    connect_signal(m_window.get(), "delete-event", &on_delete, self);
    connect_signal(m_window.get(), "destroy", &on_destroy, self);
    connect_signal(m_web_view.get(), "load-changed", &on_load_changed, self);
    connect_signal(m_web_view.get(), "load-failed", &on_load_failed, self);
    connect_signal(m_web_view.get(), "web-process-terminated", &on_web_process_terminated, self);
    connect_signal(m_web_view.get(), "button-press-event", &on_button_press, self);
    connect_signal(m_web_view.get(), "motion-notify-event", &on_motion, self);
    connect_signal(m_web_view.get(), "enter-notify-event", &on_enter, self);
    connect_signal(m_web_view.get(), "leave-notify-event", &on_leave, self);
    // The handler is connected before it is registered, as WebKit asks, and only in the
    // isolated world: no main world, the embedded frames' included, can post to it.
    const std::string signal =
        std::string("script-message-with-reply-received::") + page_bridge::handler_name;
    connect_signal(m_content_manager.get(), signal.c_str(), &on_script_message, self);
    webkit_user_content_manager_register_script_message_handler_with_reply(
        m_content_manager.get(), page_bridge::handler_name, page_bridge::world_name);
}

GtkWindowBackend::~GtkWindowBackend() {
    g_signal_handlers_disconnect_by_data(m_content_manager.get(), this);
    g_signal_handlers_disconnect_by_data(m_web_view.get(), this);
    g_signal_handlers_disconnect_by_data(m_window.get(), this);
    g_signal_handlers_disconnect_by_data(m_screen.get(), this);
    if (!m_destroyed) {
        gtk_widget_destroy(GTK_WIDGET(m_window.get()));
    }
}

bool GtkWindowBackend::is_alive() const {
    return !m_destroyed;
}

int GtkWindowBackend::scale() const {
    return std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(m_window.get())));
}

bool GtkWindowBackend::report(const WindowEvent& event) {
    const std::weak_ptr<int> alive = m_alive;
    // A copy, because the report may destroy this object and with it the callbacks.
    const auto on_event = m_callbacks.on_event;
    if (on_event) {
        on_event(event);
    }
    return !alive.expired();
}

void GtkWindowBackend::report_geometry(int logical_width, int logical_height) {
    int x = 0;
    int y = 0;
    gtk_window_get_position(m_window.get(), &x, &y);
    const int factor = scale();
    const PhysicalPosition position{to_physical(x, factor), to_physical(y, factor)};
    const PhysicalSize size{to_physical_size(logical_width, factor),
                            to_physical_size(logical_height, factor)};
    if (position != m_reported_position) {
        m_reported_position = position;
        if (!report(window_event::Moved{position})) {
            return;
        }
    }
    if (size != m_reported_size) {
        m_reported_size = size;
        report(window_event::Resized{size});
    }
}

// Queries

Result<PhysicalSize> GtkWindowBackend::inner_size_impl() {
    GtkWindow* window = m_window.get();
    int width = 0;
    int height = 0;
    gtk_window_get_size(window, &width, &height);
    return PhysicalSize{to_physical_size(width, scale()), to_physical_size(height, scale())};
}

Result<PhysicalPosition> GtkWindowBackend::outer_position_impl() {
    GtkWindow* window = m_window.get();
    int x = 0;
    int y = 0;
    gtk_window_get_position(window, &x, &y);
    return PhysicalPosition{to_physical(x, scale()), to_physical(y, scale())};
}

Result<bool> GtkWindowBackend::is_maximized_impl() {
    return (m_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
}

Result<bool> GtkWindowBackend::is_minimized_impl() {
    return (m_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
}

Result<bool> GtkWindowBackend::is_fullscreen_impl() {
    return (m_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
}

Result<bool> GtkWindowBackend::is_visible_impl() {
    GtkWindow* window = m_window.get();
    return gtk_widget_get_visible(GTK_WIDGET(window)) != FALSE;
}

Result<bool> GtkWindowBackend::is_decorated_impl() {
    GtkWindow* window = m_window.get();
    return gtk_window_get_decorated(window) != FALSE;
}

Result<double> GtkWindowBackend::scale_factor_impl() {
    return static_cast<double>(scale());
}

Result<std::vector<Monitor>> GtkWindowBackend::available_monitors_impl() {
    GtkWindow* window = m_window.get();
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
    std::vector<Monitor> monitors;
    const int count = gdk_display_get_n_monitors(display);
    for (int index = 0; index < count; ++index) {
        GdkMonitor* monitor = gdk_display_get_monitor(display, index);
        if (monitor == nullptr) {
            continue;
        }
        GdkRectangle geometry{};
        gdk_monitor_get_geometry(monitor, &geometry);
        const int factor = std::max(1, gdk_monitor_get_scale_factor(monitor));
        const char* model = gdk_monitor_get_model(monitor);
        monitors.push_back(Monitor{
            .name = model != nullptr ? model : "monitor " + std::to_string(index),
            .position = {to_physical(geometry.x, factor), to_physical(geometry.y, factor)},
            .size = {to_physical_size(geometry.width, factor),
                     to_physical_size(geometry.height, factor)},
            .scale_factor = static_cast<double>(factor),
        });
    }
    return monitors;
}

// Actions

Result<void> GtkWindowBackend::set_decorations_impl(bool decorated) {
    GtkWindow* window = m_window.get();
    gtk_window_set_decorated(window, decorated ? TRUE : FALSE);
    return {};
}

Result<void> GtkWindowBackend::set_outer_position_impl(PhysicalPosition position) {
    GtkWindow* window = m_window.get();
    gtk_window_move(window, position.x / scale(), position.y / scale());
    return {};
}

Result<void> GtkWindowBackend::set_inner_size_impl(PhysicalSize size) {
    GtkWindow* window = m_window.get();
    const auto factor = static_cast<std::uint32_t>(scale());
    const auto width = std::max<std::uint32_t>(1, size.width / factor);
    const auto height = std::max<std::uint32_t>(1, size.height / factor);
    if (width > INT_MAX || height > INT_MAX) {
        return fail("invalid window size: " + std::to_string(size.width) + " × " +
                    std::to_string(size.height) + " is not a size a window can have");
    }
    gtk_window_resize(window, static_cast<int>(width), static_cast<int>(height));
    return {};
}

Result<void> GtkWindowBackend::maximize_impl() {
    GtkWindow* window = m_window.get();
    gtk_window_maximize(window);
    return {};
}

Result<void> GtkWindowBackend::unmaximize_impl() {
    GtkWindow* window = m_window.get();
    gtk_window_unmaximize(window);
    return {};
}

Result<void> GtkWindowBackend::minimize_impl() {
    GtkWindow* window = m_window.get();
    gtk_window_iconify(window);
    return {};
}

Result<void> GtkWindowBackend::set_fullscreen_impl(bool fullscreen) {
    GtkWindow* window = m_window.get();
    if (fullscreen) {
        gtk_window_fullscreen(window);
    } else {
        gtk_window_unfullscreen(window);
    }
    return {};
}

Result<void> GtkWindowBackend::show_impl() {
    GtkWindow* window = m_window.get();
    gtk_widget_show(GTK_WIDGET(window));
    if ((m_state & GDK_WINDOW_STATE_ICONIFIED) != 0) {
        gtk_window_deiconify(window);
    }
    return {};
}

Result<void> GtkWindowBackend::set_focus_impl() {
    GtkWindow* window = m_window.get();
    gtk_window_present(window);
    return {};
}

Result<void> GtkWindowBackend::start_dragging_impl() {
    GtkWindow* window = m_window.get();
    // A page asks to move the window when its primary button went down; by the time the
    // request arrives the button may be up again (a quick click). Starting a move then would
    // make the window jump at the next pointer motion, so the move starts only while the
    // button recorded is still held.
    if (!m_last_press || m_last_press->button != GDK_BUTTON_PRIMARY) {
        return {};
    }
    GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
    if (surface == nullptr) {
        return {};
    }
    GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(surface));
    GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
    if (pointer == nullptr) {
        return {};
    }
    GdkModifierType buttons{};
    gdk_window_get_device_position(surface, pointer, nullptr, nullptr, &buttons);
    if ((buttons & GDK_BUTTON1_MASK) == 0) {
        return {};
    }
    gtk_window_begin_move_drag(window, static_cast<gint>(m_last_press->button),
                               static_cast<gint>(std::lround(m_last_press->root_x)),
                               static_cast<gint>(std::lround(m_last_press->root_y)),
                               m_last_press->time);
    return {};
}

Result<void> GtkWindowBackend::destroy_impl() {
    GtkWindow* window = m_window.get();
    // The "destroy" signal reports Destroyed.
    gtk_widget_destroy(GTK_WIDGET(window));
    return {};
}

// Resize handles of a frameless window

bool GtkWindowBackend::resize_handles_active() const {
    GtkWindow* window = m_window.get();
    return !m_destroyed && gtk_window_get_decorated(window) == FALSE &&
           gtk_window_get_resizable(window) != FALSE &&
           (m_state & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN |
                       GDK_WINDOW_STATE_TILED)) == 0;
}

std::optional<GdkWindowEdge> GtkWindowBackend::edge_under_pointer(double root_x,
                                                                  double root_y) const {
    GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(m_window.get()));
    if (surface == nullptr) {
        return std::nullopt;
    }
    int origin_x = 0;
    int origin_y = 0;
    gdk_window_get_origin(surface, &origin_x, &origin_y);
    const auto edge =
        resize_edge_at(root_x - origin_x, root_y - origin_y, gdk_window_get_width(surface),
                       gdk_window_get_height(surface), resize_border);
    if (!edge) {
        return std::nullopt;
    }
    return to_gdk_edge(*edge);
}

void GtkWindowBackend::show_resize_cursor(std::optional<GdkWindowEdge> edge) {
    GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(m_web_view.get()));
    if (surface == nullptr) {
        return;
    }
    if (!edge) {
        // Give the web view its own cursor back.
        if (m_page_cursor) {
            gdk_window_set_cursor(surface, m_page_cursor->get());
            m_page_cursor.reset();
        }
        return;
    }
    if (!m_page_cursor) {
        GdkCursor* current = gdk_window_get_cursor(surface);
        m_page_cursor = current != nullptr ? retain(current) : ObjectHandle<GdkCursor>();
    }
    const ObjectHandle<GdkCursor> cursor(
        gdk_cursor_new_from_name(gdk_window_get_display(surface), cursor_name(*edge)));
    gdk_window_set_cursor(surface, cursor.get());
}

// Signal handlers

gboolean GtkWindowBackend::on_configure(GtkWidget* /*widget*/, GdkEventConfigure* event,
                                        gpointer self) {
    auto* backend = static_cast<GtkWindowBackend*>(self);
    // A window being shown hears of its own configuration before the X server maps it. Under a
    // reparenting window manager that is while the manager is still framing it: the window
    // then sits in a frame the manager has not yet moved to the window's place, and its
    // position on the screen is the screen's corner, a place the window never appears at.
    // The manager maps the window once it is in place, so the place is reported from then on
    // (on_map).
    if (!backend->m_on_screen) {
        return FALSE;
    }
    backend->report_geometry(event->width, event->height);
    return FALSE;
}

gboolean GtkWindowBackend::on_map(GtkWidget* /*widget*/, GdkEvent* event, gpointer self) {
    auto* backend = static_cast<GtkWindowBackend*>(self);
    backend->m_on_screen = true;
    backend->report_geometry(gdk_window_get_width(event->any.window),
                             gdk_window_get_height(event->any.window));
    return FALSE;
}

gboolean GtkWindowBackend::on_unmap(GtkWidget* /*widget*/, GdkEvent* /*event*/, gpointer self) {
    static_cast<GtkWindowBackend*>(self)->m_on_screen = false;
    return FALSE;
}

gboolean GtkWindowBackend::on_window_state(GtkWidget* /*widget*/, GdkEventWindowState* event,
                                           gpointer self) {
    auto* backend = static_cast<GtkWindowBackend*>(self);
    const GdkWindowState old_state = backend->m_state;
    // The new state first: whoever hears of the change asks the window about it.
    backend->m_state = event->new_window_state;
    const auto changed = [&](GdkWindowState bit) {
        return ((old_state ^ event->new_window_state) & bit) != 0;
    };
    const auto now = [&](GdkWindowState bit) { return (event->new_window_state & bit) != 0; };
    if (changed(GDK_WINDOW_STATE_MAXIMIZED) &&
        !backend->report(window_event::MaximizedChanged{now(GDK_WINDOW_STATE_MAXIMIZED)})) {
        return FALSE;
    }
    if (changed(GDK_WINDOW_STATE_ICONIFIED) &&
        !backend->report(window_event::MinimizedChanged{now(GDK_WINDOW_STATE_ICONIFIED)})) {
        return FALSE;
    }
    if (changed(GDK_WINDOW_STATE_FULLSCREEN)) {
        backend->report(window_event::FullscreenChanged{now(GDK_WINDOW_STATE_FULLSCREEN)});
    }
    return FALSE;
}

void GtkWindowBackend::on_scale_factor(GObject* /*window*/, GParamSpec* /*property*/,
                                       gpointer self) {
    auto* backend = static_cast<GtkWindowBackend*>(self);
    backend->report(window_event::ScaleFactorChanged{static_cast<double>(backend->scale())});
}

void GtkWindowBackend::on_monitors_changed(GdkScreen* /*screen*/, gpointer self) {
    static_cast<GtkWindowBackend*>(self)->report(window_event::MonitorsChanged{});
}

gboolean GtkWindowBackend::on_delete(GtkWidget* /*widget*/, GdkEvent* /*event*/, gpointer self) {
    // The window stays: the shell decides, and destroys it through destroy().
    static_cast<GtkWindowBackend*>(self)->report(window_event::CloseRequested{});
    return TRUE;
}

void GtkWindowBackend::on_destroy(GtkWidget* /*widget*/, gpointer self) {
    auto* backend = static_cast<GtkWindowBackend*>(self);
    backend->m_destroyed = true;
    backend->report(window_event::Destroyed{});
}

void GtkWindowBackend::on_load_changed(WebKitWebView* web_view, WebKitLoadEvent event,
                                       gpointer self) {
    auto* backend = static_cast<GtkWindowBackend*>(self);
    if (event == WEBKIT_LOAD_STARTED) {
        backend->m_load_pending = true;
    } else if (event == WEBKIT_LOAD_COMMITTED || event == WEBKIT_LOAD_FINISHED) {
        backend->m_load_pending = false;
    }
    if (event == WEBKIT_LOAD_FINISHED && backend->m_waiting) {
        // The waiting page ended without committing (its load failed): the address's load
        // starts all the same, as it would have at the waiting page's commit.
        backend->start_address_load();
        return;
    }
    if (event != WEBKIT_LOAD_COMMITTED) {
        return;
    }
    // The committed document's address is the address of its main resource (after any
    // redirect). webkit_web_view_get_uri() is not: once the shell has asked the web view for
    // another address, it gives that address at once, even at the commit of a load that was
    // under way when the shell asked, whose notice WebKit may handle only afterwards; and for
    // WebKit's own error page it gives the address that failed, while the document is
    // about:blank. It stands in only for a document without a main resource.
    WebKitWebResource* resource = webkit_web_view_get_main_resource(web_view);
    const char* uri = resource != nullptr ? webkit_web_resource_get_uri(resource)
                                          : webkit_web_view_get_uri(web_view);
    // Each commit starts a new document generation, which refuses every request the old
    // document still sends.
    backend->m_document.commit(uri != nullptr ? uri : "");
    // The bridge's script of the document learns its generation from this, with no message
    // of its own (see shell/gtk/page_bridge.h). Nobody wants the script's result, and the
    // cancellable says so before the call: WebKit runs the script all the same, but converts
    // no result, so this process never starts a script engine of its own for it (it would,
    // for a result, even with no callback to take it), and none starts before the page's
    // first command.
    const auto told = page_bridge::told_script(backend->m_document.generation());
    const ObjectHandle<GCancellable> no_result(g_cancellable_new());
    g_cancellable_cancel(no_result.get());
    webkit_web_view_evaluate_javascript(web_view, told.c_str(), static_cast<gssize>(told.size()),
                                        page_bridge::world_name, nullptr, no_result.get(), nullptr,
                                        nullptr);
    if (backend->m_waiting) {
        // The waiting page has committed, and its document stays shown until the address's
        // page commits in its place. Its text came with it, so the web process builds the
        // whole page before it takes the address's load; started only once this process has
        // heard that the page finished, the load would wait a round trip through this
        // process, behind whatever this process is doing at the time.
        backend->start_address_load();
    }
}

void GtkWindowBackend::start_address_load() {
    m_waiting = false;
    webkit_web_view_load_uri(m_web_view.get(), m_address.c_str());
}

gboolean GtkWindowBackend::on_load_failed(WebKitWebView* web_view, WebKitLoadEvent event,
                                          const char* failing_uri, GError* error, gpointer self) {
    // WebKit reports here only the loads of the top-level frame. Its own error page is a
    // document at about:blank, where no page command is granted: in a window without a native
    // frame the user could neither move nor close it. A page of the address's origin that
    // could not be loaded is shown as the program's own page instead, committed at that
    // address so that its title bar works; the web view commits it as the document at the
    // address because the shell loads it, and no page can do the same. The failure of a page
    // of any other origin keeps WebKit's page, and gains nothing.
    auto* backend = static_cast<GtkWindowBackend*>(self);
    backend->m_load_pending = false;
    if (backend->m_unreachable_page.empty() || failing_uri == nullptr) {
        return FALSE;
    }
    // A load that failed after its commit leaves the page of the origin it committed, and a
    // load that was stopped, or became a download, did not fail at all.
    if (event == WEBKIT_LOAD_COMMITTED ||
        g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
        g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED) ||
        g_error_matches(error, WEBKIT_POLICY_ERROR,
                        WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE)) {
        return FALSE;
    }
    const auto failing_origin = origin_of(failing_uri);
    if (!failing_origin || failing_origin != origin_of(backend->m_address.c_str())) {
        return FALSE;
    }
    // Loaded in place of the failed load, the page takes that load's place in the history,
    // and reloading it loads the address that failed.
    webkit_web_view_load_alternate_html(web_view, backend->m_unreachable_page.c_str(), failing_uri,
                                        failing_uri);
    return TRUE;
}

void GtkWindowBackend::on_web_process_terminated(WebKitWebView* /*web_view*/,
                                                 WebKitWebProcessTerminationReason /*reason*/,
                                                 gpointer self) {
    // The document went with its process; a reload commits a new one.
    static_cast<GtkWindowBackend*>(self)->m_document.end();
}

gboolean GtkWindowBackend::on_button_press(GtkWidget* /*widget*/, GdkEventButton* event,
                                           gpointer self) {
    auto* backend = static_cast<GtkWindowBackend*>(self);
    if (event->type != GDK_BUTTON_PRESS) {
        return FALSE;
    }
    backend->m_last_press = ButtonPress{event->button, event->x_root, event->y_root, event->time};
    if (event->button != GDK_BUTTON_PRIMARY || !backend->resize_handles_active()) {
        return FALSE;
    }
    const auto edge = backend->edge_under_pointer(event->x_root, event->y_root);
    if (!edge) {
        return FALSE;
    }
    // The press belongs to the border: the page does not see it.
    gtk_window_begin_resize_drag(backend->m_window.get(), *edge, static_cast<gint>(event->button),
                                 static_cast<gint>(std::lround(event->x_root)),
                                 static_cast<gint>(std::lround(event->y_root)), event->time);
    return TRUE;
}

gboolean GtkWindowBackend::on_motion(GtkWidget* /*widget*/, GdkEventMotion* event, gpointer self) {
    auto* backend = static_cast<GtkWindowBackend*>(self);
    constexpr auto any_button = GDK_BUTTON1_MASK | GDK_BUTTON2_MASK | GDK_BUTTON3_MASK;
    // While a button is held the motion belongs to whatever the press started in the page.
    if ((event->state & any_button) != 0 || !backend->resize_handles_active()) {
        backend->show_resize_cursor(std::nullopt);
        return FALSE;
    }
    const auto edge = backend->edge_under_pointer(event->x_root, event->y_root);
    backend->show_resize_cursor(edge);
    // Over the border the web view would set its own cursor again at once.
    return edge ? TRUE : FALSE;
}

gboolean GtkWindowBackend::on_enter(GtkWidget* /*widget*/, GdkEventCrossing* /*event*/,
                                    gpointer self) {
    // Kept from WebKit while a load is pending (see m_load_pending); the motion that follows
    // tells the page where the pointer is.
    return static_cast<GtkWindowBackend*>(self)->m_load_pending ? TRUE : FALSE;
}

gboolean GtkWindowBackend::on_leave(GtkWidget* /*widget*/, GdkEventCrossing* /*event*/,
                                    gpointer self) {
    auto* backend = static_cast<GtkWindowBackend*>(self);
    backend->show_resize_cursor(std::nullopt);
    return backend->m_load_pending ? TRUE : FALSE;
}

gboolean GtkWindowBackend::on_script_message(WebKitUserContentManager* /*manager*/,
                                             JSCValue* message, WebKitScriptMessageReply* reply,
                                             gpointer self) {
    auto* backend = static_cast<GtkWindowBackend*>(self);
    auto answer = page_bridge::make_reply(reply, message);
    auto read = page_bridge::read_message(message);
    if (!read) {
        answer(std::unexpected(read.error()));
        return TRUE;
    }
    if (std::holds_alternative<page_bridge::Hello>(*read)) {
        answer(std::to_string(backend->m_document.generation()));
        return TRUE;
    }
    auto& request = std::get<page_bridge::Request>(*read);
    auto page_url = backend->m_document.page_url_of(request.generation);
    if (!page_url) {
        answer(std::unexpected(page_url.error()));
        return TRUE;
    }
    // A copy, because the request may destroy this object and with it the callbacks.
    const auto on_page_request = backend->m_callbacks.on_page_request;
    if (!on_page_request) {
        answer(fail("the shell takes no page commands"));
        return TRUE;
    }
    on_page_request(PageRequest{std::move(request.command), std::move(*page_url)},
                    std::move(answer));
    return TRUE;
}

} // namespace shell::gtk
