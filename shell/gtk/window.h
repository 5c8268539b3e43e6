#pragma once

#include "shell/core/backend.h"
#include "shell/core/window_reporter.h"
#include "shell/gtk/handle.h"
#include "shell/gtk/web_view.h"

#include <functional>
#include <gtk/gtk.h>
#include <memory>
#include <optional>
#include <webkit2/webkit2.h>

namespace shell::gtk {

// One GTK window that holds one web view filling it. Sizes and positions cross this interface
// in physical pixels; GTK 3 on X11 works in logical pixels, which it multiplies by its integer
// scale factor itself.
class Window final : public WindowBackend {
public:
    // Creates and fills the window, hidden, and starts loading the address. Fails, before
    // any window exists, when the system refuses the icon or a size cannot be a window's.
    // `before_first_load` runs once the web view exists and before its page starts loading,
    // which starts WebKit's web process; it may be empty.
    static Result<std::unique_ptr<Window>>
    create(const WindowDescription& description, WindowCallbacks callbacks,
           WebKitWebContext* context, Acceleration acceleration, const std::string& asset_scheme,
           const std::function<void()>& before_first_load);

    // The session ends (a signal to end the program): every window reports its close request,
    // without asking its page, as the system's close button would have. Returns how many
    // windows there were.
    static std::size_t end_session();

private:
    // Only create() makes windows: the key keeps the constructor to it.
    struct ConstructionKey {};

public:
    Window(ConstructionKey key, std::function<void(const WindowEvent&)> on_event,
           ObjectHandle<GtkWindow> window, std::unique_ptr<WebView> web_view);
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;
    // Destroys the window if it still exists, without reporting anything.
    ~Window() override;

protected:
    bool is_alive() const override;
    // The operations of shell/core/window_operations.h, each as name##_impl.
    SHELL_WINDOW_OPERATION_OVERRIDES
    Result<void> destroy_impl() override;
    bool ask_page_to_close_impl() override;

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
    // Takes the pointer's presses and motions in a web view of the window's.
    void follow_pointer(GtkWidget* page);
    // Reports the close request; the shell then destroys the window.
    void report_close();

    int scale() const;
    // Asks for the window to be maximised or restored (m_requested_maximized).
    void request_maximized(bool maximized);
    void send_maximized(bool maximized);
    // What the window manager's new state answers of the shell's requests.
    void answer_maximized(bool maximized);
    void cancel_answer_wait();
    static gboolean on_answer_wait_over(gpointer self);
    void report_geometry(int logical_width, int logical_height);
    bool resize_handles_active() const;
    std::optional<GdkWindowEdge> edge_under_pointer(double root_x, double root_y) const;
    void show_resize_cursor(GtkWidget* page, std::optional<GdkWindowEdge> edge);
    bool start_resize(const GdkEventButton& event);
    bool start_move_before_the_first_document(const GdkEventButton& event);

    static gboolean on_configure(GtkWidget* widget, GdkEventConfigure* event, gpointer self);
    static gboolean on_window_state(GtkWidget* widget, GdkEventWindowState* event, gpointer self);
    static gboolean on_map(GtkWidget* widget, GdkEvent* event, gpointer self);
    static gboolean on_unmap(GtkWidget* widget, GdkEvent* event, gpointer self);
    static void on_scale_factor(GObject* window, GParamSpec* property, gpointer self);
    static void on_monitors_changed(GdkScreen* screen, gpointer self);
    static gboolean on_delete(GtkWidget* widget, GdkEvent* event, gpointer self);
    static void on_destroy(GtkWidget* widget, gpointer self);
    static gboolean on_button_press(GtkWidget* widget, GdkEventButton* event, gpointer self);
    static gboolean on_motion(GtkWidget* widget, GdkEventMotion* event, gpointer self);
    static gboolean on_leave(GtkWidget* widget, GdkEventCrossing* event, gpointer self);

    WindowReporter m_reporter;
    // Our own references: the objects stay valid (if disposed) until this object goes, so the
    // destructor can always disconnect its handlers.
    ObjectHandle<GtkWindow> m_window;
    ObjectHandle<GtkWidget> m_page;
    // The screen whose monitors the window reports changes of.
    ObjectHandle<GdkScreen> m_screen;
    std::unique_ptr<WebView> m_web_view;
    bool m_destroyed = false;
    GdkWindowState m_state{};
    // The maximised state the shell last asked for, until the window manager has carried it out.
    std::optional<bool> m_requested_maximized;
    // The maximise or restore on its way to the window manager. One at a time: the answers to
    // several could not be told apart (they come as changes of state, which may merge), and a
    // request made while one is on its way is sent once that one is answered.
    std::optional<bool> m_sent_maximized;
    // How long the window manager may take to answer it, and the wait for that answer.
    static constexpr guint answer_limit_ms = 2000;
    guint m_answer_wait = 0;
    // The X server has mapped the window and it has not been unmapped since. Until then its
    // place is not reported: a window manager may not have placed it yet (on_configure).
    bool m_on_screen = false;
    std::optional<ButtonPress> m_last_press;
    // The web view's own cursor, put back when the pointer leaves the resize border.
    std::optional<ObjectHandle<GdkCursor>> m_page_cursor;
};

} // namespace shell::gtk
