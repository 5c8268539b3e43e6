#pragma once

#include "shell/core/backend.h"
#include "shell/gtk/handle.h"
#include "shell/gtk/page_bridge.h"

#include <gtk/gtk.h>
#include <memory>
#include <optional>
#include <string>
#include <webkit2/webkit2.h>

namespace shell::gtk {

// How a new window's web view draws.
enum class Acceleration { SystemDefault, Never };

// One GTK window that holds one WebKit web view filling it. Sizes and positions cross this
// interface in physical pixels; GTK 3 on X11 works in logical pixels, which it multiplies by
// its integer scale factor itself.
class GtkWindowBackend final : public WindowBackend {
public:
    // Creates and fills the window, hidden, and starts loading the address. Fails, before
    // any window exists, when the system refuses the icon or a size cannot be a window's.
    static Result<std::unique_ptr<GtkWindowBackend>> create(const WindowDescription& description,
                                                            WindowCallbacks callbacks,
                                                            WebKitWebContext* context,
                                                            Acceleration acceleration);

private:
    // Only create() makes windows: the key keeps the constructor to it.
    struct ConstructionKey {};

public:
    GtkWindowBackend(ConstructionKey key, WindowCallbacks callbacks, ObjectHandle<GtkWindow> window,
                     ObjectHandle<WebKitWebView> web_view,
                     ObjectHandle<WebKitUserContentManager> content_manager);
    GtkWindowBackend(const GtkWindowBackend&) = delete;
    GtkWindowBackend& operator=(const GtkWindowBackend&) = delete;
    // Destroys the window if it still exists, without reporting anything.
    ~GtkWindowBackend() override;

protected:
    bool is_alive() const override;
    Result<PhysicalSize> inner_size_impl() override;
    Result<PhysicalPosition> outer_position_impl() override;
    Result<bool> is_maximized_impl() override;
    Result<bool> is_minimized_impl() override;
    Result<bool> is_visible_impl() override;
    Result<bool> is_decorated_impl() override;
    Result<bool> is_fullscreen_impl() override;
    Result<double> scale_factor_impl() override;
    Result<std::vector<Monitor>> available_monitors_impl() override;

    Result<void> set_decorations_impl(bool decorated) override;
    Result<void> set_outer_position_impl(PhysicalPosition position) override;
    Result<void> set_inner_size_impl(PhysicalSize size) override;
    Result<void> maximize_impl() override;
    Result<void> unmaximize_impl() override;
    Result<void> minimize_impl() override;
    Result<void> set_fullscreen_impl(bool fullscreen) override;
    Result<void> show_impl() override;
    Result<void> set_focus_impl() override;
    Result<void> start_dragging_impl() override;
    Result<void> destroy_impl() override;

private:
    // The last real press of a mouse button on the web view, which a page's request to move
    // the window refers to: the page's message carries no event of its own.
    struct ButtonPress {
        guint button = 0;
        double root_x = 0;
        double root_y = 0;
        guint32 time = 0;
    };

    void connect_signals();

    int scale() const;
    // Reports the event; false when the report destroyed this object, which must then not be
    // touched any more.
    bool report(const WindowEvent& event);
    void report_geometry(int logical_width, int logical_height);
    bool resize_handles_active() const;
    std::optional<GdkWindowEdge> edge_under_pointer(double root_x, double root_y) const;
    void show_resize_cursor(std::optional<GdkWindowEdge> edge);
    // Ends the waiting page's wait: the address's own page loads, and commits in its place.
    void start_address_load();

    static gboolean on_configure(GtkWidget* widget, GdkEventConfigure* event, gpointer self);
    static gboolean on_window_state(GtkWidget* widget, GdkEventWindowState* event, gpointer self);
    static gboolean on_map(GtkWidget* widget, GdkEvent* event, gpointer self);
    static gboolean on_unmap(GtkWidget* widget, GdkEvent* event, gpointer self);
    static void on_scale_factor(GObject* window, GParamSpec* property, gpointer self);
    static void on_monitors_changed(GdkScreen* screen, gpointer self);
    static gboolean on_delete(GtkWidget* widget, GdkEvent* event, gpointer self);
    static void on_destroy(GtkWidget* widget, gpointer self);
    static void on_load_changed(WebKitWebView* web_view, WebKitLoadEvent event, gpointer self);
    static gboolean on_load_failed(WebKitWebView* web_view, WebKitLoadEvent event,
                                   const char* failing_uri, GError* error, gpointer self);
    static void on_web_process_terminated(WebKitWebView* web_view,
                                          WebKitWebProcessTerminationReason reason, gpointer self);
    static gboolean on_button_press(GtkWidget* widget, GdkEventButton* event, gpointer self);
    static gboolean on_motion(GtkWidget* widget, GdkEventMotion* event, gpointer self);
    static gboolean on_enter(GtkWidget* widget, GdkEventCrossing* event, gpointer self);
    static gboolean on_leave(GtkWidget* widget, GdkEventCrossing* event, gpointer self);
    static gboolean on_script_message(WebKitUserContentManager* manager, JSCValue* message,
                                      WebKitScriptMessageReply* reply, gpointer self);

    WindowCallbacks m_callbacks;
    // Our own references: the objects stay valid (if disposed) until this object goes, so the
    // destructor can always disconnect its handlers.
    ObjectHandle<GtkWindow> m_window;
    ObjectHandle<WebKitWebView> m_web_view;
    ObjectHandle<WebKitUserContentManager> m_content_manager;
    // The screen whose monitors the window reports changes of.
    ObjectHandle<GdkScreen> m_screen;
    bool m_destroyed = false;
    // Expires when this object goes; handlers check it after every report.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);

    // The window's address, whose load starts once the waiting page has committed
    // (m_waiting), and the page of the program's own shown when a page of its origin cannot be
    // loaded (empty: none).
    std::string m_address;
    bool m_waiting = false;
    // A load of the top-level frame has started and not yet committed or failed. Meanwhile the
    // pointer's crossings into and out of the web view are kept from WebKit (on_enter): WebKit
    // 2.50 holds the mouse move it makes of a crossing, and every mouse event after it, until
    // the pending load commits, so the shown page, the waiting page among them, would not hear
    // a click on its title bar until the server answered, and the click would then land in the
    // page that replaces it.
    bool m_load_pending = false;
    std::string m_unreachable_page;
    // The document whose load committed last, with its address: the only document whose
    // requests are taken, and the only page address the shell judges requests by.
    shell::page_bridge::CommittedDocument m_document;
    GdkWindowState m_state{};
    // The X server has mapped the window and it has not been unmapped since. Until then its
    // place is not reported: a window manager may not have placed it yet (on_configure).
    bool m_on_screen = false;
    std::optional<PhysicalPosition> m_reported_position;
    std::optional<PhysicalSize> m_reported_size;
    std::optional<ButtonPress> m_last_press;
    // The web view's own cursor, put back when the pointer leaves the resize border.
    std::optional<ObjectHandle<GdkCursor>> m_page_cursor;
};

} // namespace shell::gtk
