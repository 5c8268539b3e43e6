#include "shell/gtk/window.h"

#include "shell/core/resize_border.h"
#include "shell/core/window_limits.h"
#include "shell/gtk/icon.h"
#include "shell/gtk/signal_guard.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>
#include <vector>

namespace shell::gtk {

namespace {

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

// A length of the description in GTK's logical pixels: whole pixels, within a window's limits.
Result<int> to_logical_pixels(double value, const char* what) {
    return static_cast<int>(std::lround(SHELL_TRY(checked_window_length(value, what))));
}

std::int32_t to_physical(int logical, int scale) {
    return static_cast<std::int32_t>(logical) * scale;
}

std::uint32_t to_physical_size(int logical, int scale) {
    return logical <= 0 ? 0
                        : static_cast<std::uint32_t>(logical) * static_cast<std::uint32_t>(scale);
}

// The height of the title bar the program's pages draw at the top of a frameless window, in
// logical pixels: until the first document commits, a press there moves the window.
constexpr double title_strip_height = 30;

// The windows that exist, for the end of the session. GTK runs on one thread.
std::set<Window*>& live_windows() {
    static std::set<Window*> windows;
    return windows;
}

} // namespace

Result<std::unique_ptr<Window>> Window::create(const WindowDescription& description,
                                               WindowCallbacks callbacks, WebKitWebContext* context,
                                               Acceleration acceleration,
                                               const std::string& asset_scheme,
                                               const std::function<void()>& before_first_load) {
    // Everything that can fail comes first, so a failure leaves no window behind.
    const int width = SHELL_TRY(to_logical_pixels(description.inner_size.width, "width"));
    const int height = SHELL_TRY(to_logical_pixels(description.inner_size.height, "height"));
    std::optional<GdkGeometry> minimum;
    if (description.min_inner_size) {
        minimum = GdkGeometry{};
        minimum->min_width =
            SHELL_TRY(to_logical_pixels(description.min_inner_size->width, "minimum width"));
        minimum->min_height =
            SHELL_TRY(to_logical_pixels(description.min_inner_size->height, "minimum height"));
    }
    ObjectHandle<GdkPixbuf> icon;
    if (description.icon) {
        icon = SHELL_TRY(make_icon(*description.icon));
    }
    auto web_view = SHELL_TRY(WebView::create(description, context, acceleration, asset_scheme,
                                              std::move(callbacks.on_page_request)));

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
    gtk_window_set_default_size(raw_window, width, height);
    if (minimum) {
        gtk_window_set_geometry_hints(raw_window, nullptr, &*minimum, GDK_HINT_MIN_SIZE);
    }
    if (!description.focused) {
        gtk_window_set_focus_on_map(raw_window, FALSE);
    }
    gtk_container_add(GTK_CONTAINER(raw_window), web_view->widget());

    auto made = std::make_unique<Window>(ConstructionKey{}, std::move(callbacks.on_event),
                                         std::move(window), std::move(web_view));
    made->connect_signals();
    // The window itself stays hidden: the shell shows it once it is in place.
    Window* raw = made.get();
    if (before_first_load) {
        before_first_load();
    }
    made->m_web_view->start(WebViewHost{[raw] { raw->report_close(); },
                                        [raw](GtkWidget* page) { raw->follow_pointer(page); }});
    return made;
}

Window::Window(ConstructionKey /*key*/, std::function<void(const WindowEvent&)> on_event,
               ObjectHandle<GtkWindow> window, std::unique_ptr<WebView> web_view)
    : m_reporter(std::move(on_event)), m_window(std::move(window)),
      m_page(retain(web_view->web_view_widget())),
      m_screen(retain(gtk_widget_get_screen(GTK_WIDGET(m_window.get())))),
      m_web_view(std::move(web_view)) {
    live_windows().insert(this);
}

void Window::connect_signals() {
    gpointer self = this;
    connect_signal(m_window.get(), "configure-event", &on_configure, self);
    connect_signal(m_window.get(), "window-state-event", &on_window_state, self);
    connect_signal(m_window.get(), "map-event", &on_map, self);
    connect_signal(m_window.get(), "unmap-event", &on_unmap, self);
    connect_signal(m_window.get(), "notify::scale-factor", &on_scale_factor, self);
    connect_signal(m_screen.get(), "monitors-changed", &on_monitors_changed, self);
    connect_signal(m_window.get(), "delete-event", &on_delete, self);
    connect_signal(m_window.get(), "destroy", &on_destroy, self);
    // Before the web view's own handlers (WebView::start), which may stop the emission.
    follow_pointer(m_page.get());
}

void Window::follow_pointer(GtkWidget* page) {
    gpointer self = this;
    connect_signal(page, "button-press-event", &on_button_press, self);
    connect_signal(page, "motion-notify-event", &on_motion, self);
    connect_signal(page, "leave-notify-event", &on_leave, self);
}

Window::~Window() {
    live_windows().erase(this);
    cancel_answer_wait();
    g_signal_handlers_disconnect_by_data(m_page.get(), this);
    if (GtkWidget* waiting = m_web_view->waiting_view_widget()) {
        g_signal_handlers_disconnect_by_data(waiting, this);
    }
    g_signal_handlers_disconnect_by_data(m_window.get(), this);
    g_signal_handlers_disconnect_by_data(m_screen.get(), this);
    // The web view's handlers go before the window does, as the window's did.
    m_web_view.reset();
    if (!m_destroyed) {
        gtk_widget_destroy(GTK_WIDGET(m_window.get()));
    }
}

bool Window::is_alive() const {
    return !m_destroyed;
}

int Window::scale() const {
    return std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(m_window.get())));
}

void Window::report_geometry(int logical_width, int logical_height) {
    int x = 0;
    int y = 0;
    gtk_window_get_position(m_window.get(), &x, &y);
    const int factor = scale();
    // The last report of a handler: whether the window survived it does not matter here.
    (void)m_reporter.report_geometry(
        {to_physical(x, factor), to_physical(y, factor)},
        {to_physical_size(logical_width, factor), to_physical_size(logical_height, factor)});
}

// Queries

Result<PhysicalSize> Window::inner_size_impl() {
    GtkWindow* window = m_window.get();
    int width = 0;
    int height = 0;
    gtk_window_get_size(window, &width, &height);
    return PhysicalSize{to_physical_size(width, scale()), to_physical_size(height, scale())};
}

Result<PhysicalPosition> Window::outer_position_impl() {
    GtkWindow* window = m_window.get();
    int x = 0;
    int y = 0;
    gtk_window_get_position(window, &x, &y);
    return PhysicalPosition{to_physical(x, scale()), to_physical(y, scale())};
}

Result<bool> Window::is_maximized_impl() {
    // A maximise or restore the shell asked for is the window's state until the window manager
    // answers: a close in between saves what the user is about to see, not the state before.
    return m_requested_maximized.value_or((m_state & GDK_WINDOW_STATE_MAXIMIZED) != 0);
}

Result<bool> Window::is_minimized_impl() {
    return (m_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
}

Result<bool> Window::is_fullscreen_impl() {
    return (m_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
}

Result<bool> Window::is_visible_impl() {
    GtkWindow* window = m_window.get();
    return gtk_widget_get_visible(GTK_WIDGET(window)) != FALSE;
}

Result<bool> Window::is_decorated_impl() {
    GtkWindow* window = m_window.get();
    return gtk_window_get_decorated(window) != FALSE;
}

Result<double> Window::scale_factor_impl() {
    return static_cast<double>(scale());
}

Result<std::vector<Monitor>> Window::available_monitors_impl() {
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

Result<void> Window::set_decorations_impl(bool decorated) {
    GtkWindow* window = m_window.get();
    gtk_window_set_decorated(window, decorated ? TRUE : FALSE);
    return {};
}

Result<void> Window::set_outer_position_impl(PhysicalPosition position) {
    GtkWindow* window = m_window.get();
    gtk_window_move(window, position.x / scale(), position.y / scale());
    return {};
}

Result<void> Window::set_inner_size_impl(PhysicalSize size) {
    GtkWindow* window = m_window.get();
    SHELL_TRY(checked_window_size(size));
    const auto factor = static_cast<std::uint32_t>(scale());
    const auto width = std::max<std::uint32_t>(1, size.width / factor);
    const auto height = std::max<std::uint32_t>(1, size.height / factor);
    gtk_window_resize(window, static_cast<int>(width), static_cast<int>(height));
    return {};
}

Result<void> Window::maximize_impl() {
    request_maximized(true);
    return {};
}

Result<void> Window::unmaximize_impl() {
    request_maximized(false);
    return {};
}

void Window::request_maximized(bool maximized) {
    m_requested_maximized = maximized;
    if (m_sent_maximized) {
        return;
    }
    if (((m_state & GDK_WINDOW_STATE_MAXIMIZED) != 0) == maximized) {
        // Nothing to ask: the window is in that state, and no answer would come.
        m_requested_maximized.reset();
        return;
    }
    send_maximized(maximized);
}

void Window::send_maximized(bool maximized) {
    // Marked before the call: for a window not on screen yet, GDK may report the new state
    // from inside it.
    m_sent_maximized = maximized;
    // A window manager that does not do what was asked (one without maximised windows, or one
    // that refuses it for this window) never answers: the wait for its answer ends.
    cancel_answer_wait();
    m_answer_wait = g_timeout_add(answer_limit_ms, &on_answer_wait_over, this);
    GtkWindow* window = m_window.get();
    if (maximized) {
        gtk_window_maximize(window);
    } else {
        gtk_window_unmaximize(window);
    }
}

void Window::answer_maximized(bool maximized) {
    if (m_sent_maximized && *m_sent_maximized != maximized) {
        // Not the answer yet: a change of another state, or the user's own.
        return;
    }
    m_sent_maximized.reset();
    cancel_answer_wait();
    if (m_requested_maximized && *m_requested_maximized != maximized) {
        // Asked for again while the answer was on its way.
        send_maximized(*m_requested_maximized);
        return;
    }
    m_requested_maximized.reset();
}

void Window::cancel_answer_wait() {
    if (m_answer_wait != 0) {
        g_source_remove(m_answer_wait);
        m_answer_wait = 0;
    }
}

gboolean Window::on_answer_wait_over(gpointer self) {
    auto* window = static_cast<Window*>(self);
    window->m_answer_wait = 0;
    without_unwinding("the window manager's answer", [&] {
        // No answer came: the window is in the state it shows, and the request is over. One
        // asked for since is sent, if the window is not in that state.
        const std::optional<bool> given_up = std::exchange(window->m_sent_maximized, std::nullopt);
        const bool maximized = (window->m_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
        const std::optional<bool> asked = window->m_requested_maximized;
        if (asked && *asked != given_up && *asked != maximized) {
            window->send_maximized(*asked);
            return;
        }
        window->m_requested_maximized.reset();
    });
    return G_SOURCE_REMOVE;
}

Result<void> Window::minimize_impl() {
    GtkWindow* window = m_window.get();
    gtk_window_iconify(window);
    return {};
}

Result<void> Window::set_fullscreen_impl(bool fullscreen) {
    GtkWindow* window = m_window.get();
    if (fullscreen) {
        gtk_window_fullscreen(window);
    } else {
        gtk_window_unfullscreen(window);
    }
    return {};
}

Result<void> Window::show_impl() {
    GtkWindow* window = m_window.get();
    gtk_widget_show(GTK_WIDGET(window));
    if ((m_state & GDK_WINDOW_STATE_ICONIFIED) != 0) {
        gtk_window_deiconify(window);
    }
    return {};
}

Result<void> Window::set_focus_impl() {
    GtkWindow* window = m_window.get();
    gtk_window_present(window);
    return {};
}

Result<void> Window::start_dragging_impl() {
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

Result<void> Window::destroy_impl() {
    GtkWindow* window = m_window.get();
    // The "destroy" signal reports Destroyed.
    gtk_widget_destroy(GTK_WIDGET(window));
    return {};
}

// Resize handles of a frameless window

bool Window::resize_handles_active() const {
    GtkWindow* window = m_window.get();
    return !m_destroyed && gtk_window_get_decorated(window) == FALSE &&
           gtk_window_get_resizable(window) != FALSE &&
           (m_state & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN |
                       GDK_WINDOW_STATE_TILED)) == 0;
}

std::optional<GdkWindowEdge> Window::edge_under_pointer(double root_x, double root_y) const {
    GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(m_window.get()));
    if (surface == nullptr) {
        return std::nullopt;
    }
    int origin_x = 0;
    int origin_y = 0;
    gdk_window_get_origin(surface, &origin_x, &origin_y);
    const auto edge =
        resize_edge_at(root_x - origin_x, root_y - origin_y, gdk_window_get_width(surface),
                       gdk_window_get_height(surface), resize_border_width);
    if (!edge) {
        return std::nullopt;
    }
    return to_gdk_edge(*edge);
}

void Window::show_resize_cursor(GtkWidget* page, std::optional<GdkWindowEdge> edge) {
    GdkWindow* surface = gtk_widget_get_window(page);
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

gboolean Window::on_configure(GtkWidget* /*widget*/, GdkEventConfigure* event, gpointer self) {
    return without_unwinding("configure-event", FALSE, [&] {
        auto* window = static_cast<Window*>(self);
        // A window being shown hears of its own configuration before the X server maps it.
        // Under a reparenting window manager that is while the manager is still framing it:
        // the window then sits in a frame the manager has not yet moved to the window's place,
        // and its position on the screen is the screen's corner, a place the window never
        // appears at. The manager maps the window once it is in place, so the place is
        // reported from then on (on_map).
        if (window->m_on_screen) {
            window->report_geometry(event->width, event->height);
        }
        return FALSE;
    });
}

gboolean Window::on_map(GtkWidget* /*widget*/, GdkEvent* event, gpointer self) {
    return without_unwinding("map-event", FALSE, [&] {
        auto* window = static_cast<Window*>(self);
        window->m_on_screen = true;
        window->report_geometry(gdk_window_get_width(event->any.window),
                                gdk_window_get_height(event->any.window));
        return FALSE;
    });
}

gboolean Window::on_unmap(GtkWidget* /*widget*/, GdkEvent* /*event*/, gpointer self) {
    static_cast<Window*>(self)->m_on_screen = false;
    return FALSE;
}

gboolean Window::on_window_state(GtkWidget* /*widget*/, GdkEventWindowState* event, gpointer self) {
    return without_unwinding("window-state-event", FALSE, [&] {
        auto* window = static_cast<Window*>(self);
        // The new state first: whoever hears of the change asks the window about it.
        const GdkWindowState state = event->new_window_state;
        window->m_state = state;
        // The window manager's answer to the maximise or restore on its way; the shell's last
        // request stands until the window is in that state.
        window->answer_maximized((state & GDK_WINDOW_STATE_MAXIMIZED) != 0);
        (void)window->m_reporter.report_states({
            .maximized = (state & GDK_WINDOW_STATE_MAXIMIZED) != 0,
            .minimized = (state & GDK_WINDOW_STATE_ICONIFIED) != 0,
            .fullscreen = (state & GDK_WINDOW_STATE_FULLSCREEN) != 0,
        });
        return FALSE;
    });
}

void Window::on_scale_factor(GObject* /*window*/, GParamSpec* /*property*/, gpointer self) {
    without_unwinding("notify::scale-factor", [&] {
        auto* window = static_cast<Window*>(self);
        (void)window->m_reporter.report(
            window_event::ScaleFactorChanged{static_cast<double>(window->scale())});
    });
}

void Window::on_monitors_changed(GdkScreen* /*screen*/, gpointer self) {
    without_unwinding("monitors-changed", [&] {
        (void)static_cast<Window*>(self)->m_reporter.report(window_event::MonitorsChanged{});
    });
}

gboolean Window::on_delete(GtkWidget* /*widget*/, GdkEvent* /*event*/, gpointer self) {
    // The window stays: its page is asked first (its unload handlers may ask the user), then the
    // shell decides, and destroys it through destroy(). A failure leaves it too, as nobody
    // decided to close it.
    return without_unwinding("delete-event", TRUE, [&] {
        static_cast<Window*>(self)->m_web_view->request_close();
        return TRUE;
    });
}

void Window::report_close() {
    (void)m_reporter.report(window_event::CloseRequested{});
}

bool Window::ask_page_to_close_impl() {
    m_web_view->request_close();
    return true;
}

std::size_t Window::end_session() {
    // A copy: each report may destroy its window, which leaves the list.
    const auto windows = live_windows();
    for (Window* window : windows) {
        if (live_windows().contains(window)) {
            window->report_close();
        }
    }
    return windows.size();
}

void Window::on_destroy(GtkWidget* /*widget*/, gpointer self) {
    auto* window = static_cast<Window*>(self);
    window->m_destroyed = true;
    without_unwinding("destroy",
                      [&] { (void)window->m_reporter.report(window_event::Destroyed{}); });
}

gboolean Window::on_button_press(GtkWidget* /*widget*/, GdkEventButton* event, gpointer self) {
    return without_unwinding("button-press-event", FALSE, [&] {
        auto* window = static_cast<Window*>(self);
        if (event->type != GDK_BUTTON_PRESS) {
            return FALSE;
        }
        window->m_last_press =
            ButtonPress{event->button, event->x_root, event->y_root, event->time};
        // A press that starts a resize belongs to the border, and one that moves the window
        // before its first document to the window: the page does not see it.
        return window->start_resize(*event) || window->start_move_before_the_first_document(*event)
                   ? TRUE
                   : FALSE;
    });
}

bool Window::start_move_before_the_first_document(const GdkEventButton& event) {
    // Until a document commits, a frameless window has no title bar; the strip where the bar
    // will be moves it meanwhile, as the bar would. The system's own means close it.
    GtkWindow* window = m_window.get();
    if (event.button != GDK_BUTTON_PRIMARY || event.y >= title_strip_height ||
        gtk_window_get_decorated(window) != FALSE || m_web_view->shows_a_document()) {
        return false;
    }
    gtk_window_begin_move_drag(window, static_cast<gint>(event.button),
                               static_cast<gint>(std::lround(event.x_root)),
                               static_cast<gint>(std::lround(event.y_root)), event.time);
    return true;
}

bool Window::start_resize(const GdkEventButton& event) {
    if (event.button != GDK_BUTTON_PRIMARY || !resize_handles_active()) {
        return false;
    }
    const auto edge = edge_under_pointer(event.x_root, event.y_root);
    if (!edge) {
        return false;
    }
    gtk_window_begin_resize_drag(m_window.get(), *edge, static_cast<gint>(event.button),
                                 static_cast<gint>(std::lround(event.x_root)),
                                 static_cast<gint>(std::lround(event.y_root)), event.time);
    return true;
}

gboolean Window::on_motion(GtkWidget* widget, GdkEventMotion* event, gpointer self) {
    return without_unwinding("motion-notify-event", FALSE, [&] {
        auto* window = static_cast<Window*>(self);
        constexpr auto any_button = GDK_BUTTON1_MASK | GDK_BUTTON2_MASK | GDK_BUTTON3_MASK;
        // While a button is held the motion belongs to whatever the press started in the page.
        if ((event->state & any_button) != 0 || !window->resize_handles_active()) {
            window->show_resize_cursor(widget, std::nullopt);
            return FALSE;
        }
        const auto edge = window->edge_under_pointer(event->x_root, event->y_root);
        window->show_resize_cursor(widget, edge);
        // Over the border the web view would set its own cursor again at once.
        return edge ? TRUE : FALSE;
    });
}

gboolean Window::on_leave(GtkWidget* widget, GdkEventCrossing* /*event*/, gpointer self) {
    return without_unwinding("leave-notify-event", FALSE, [&] {
        static_cast<Window*>(self)->show_resize_cursor(widget, std::nullopt);
        return FALSE;
    });
}

} // namespace shell::gtk
