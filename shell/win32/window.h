#pragma once

// One top-level Win32 window: the native part of the shell's window on Windows. The web view
// that fills it is its content (shell/win32/web_view.h); the window itself knows nothing of it.

#include "shell/core/backend.h"
#include "shell/core/window_reporter.h"
#include "shell/win32/icon.h"

// windows.h first: the other Windows headers rely on what it defines.
// clang-format off
#include <windows.h>
// clang-format on

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace shell::win32 {

// What fills the client area of a window, told where it lies (client coordinates, physical
// pixels) whenever that changes, and when the window gets the keyboard focus. Released before
// the window is destroyed.
class WindowContent {
public:
    virtual ~WindowContent() = default;
    virtual void place(const RECT& bounds) = 0;
    virtual void focus() {}
    // The window moved on the screen.
    virtual void moved() {}
    // The window was minimised (false) or shown again (true).
    virtual void set_visible(bool /*visible*/) {}
    // Asks the page whether the window may close (its unload guard may ask the user): true when
    // it asks, and the window is then posted page_agreed_to_close once the page agrees; false
    // when there is nothing to ask.
    virtual bool ask_to_close() { return false; }
};

// What the content posts to its window once the page agreed to close.
constexpr UINT page_agreed_to_close = WM_APP + 2;

// The edges of a monitor along which an auto-hide bar (the taskbar set to hide itself) waits for
// the pointer.
struct AutoHideEdges {
    bool left = false;
    bool top = false;
    bool right = false;
    bool bottom = false;
};

// Where the client area of a maximised frameless window lies (screen coordinates, physical
// pixels), from the window rectangle the system proposes, the monitor's rectangle and work area,
// and the monitor's auto-hide edges.
RECT maximized_client_area(const RECT& proposed, const RECT& monitor, const RECT& work_area,
                           AutoHideEdges auto_hide);

class Window final : public WindowBackend {
public:
    // Creates the window, hidden, sized to the description's inner size in logical pixels at
    // the scale of the monitor it opens on. Fails when a size cannot be a window's (before any
    // window exists), when the system refuses the icon (the window it made is destroyed again),
    // and with the system's error when it refuses the window.
    static Result<std::unique_ptr<Window>> create(const WindowDescription& description,
                                                  WindowCallbacks callbacks);

private:
    // Only create() makes windows: the key keeps the constructor to it.
    struct ConstructionKey {};

public:
    Window(ConstructionKey key, WindowCallbacks callbacks);
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;
    // Destroys the window if it still exists, without reporting anything.
    ~Window() override;

    // The native window; nullptr once it is destroyed.
    HWND handle() const { return m_window; }
    // What the window does when the system ends the session, before it lets the system end the
    // process.
    void on_session_end(std::function<void()> handler) { m_session_end = std::move(handler); }
    // Puts the content into the window (replacing any earlier one) and places it.
    void set_content(std::unique_ptr<WindowContent> content);
    // Where the content lies now, in client coordinates: the client area, less the resize band
    // of a frameless window that can be resized.
    RECT content_bounds() const;
    // The page's own full screen: an element of it entered full screen (true) or left it. The
    // window goes full screen as set_fullscreen makes it, unless it is already, and leaves only
    // a full screen the page put it in, never the shell's.
    Result<void> set_page_fullscreen(bool fullscreen);

protected:
    bool is_alive() const override;
    // The operations of shell/core/window_operations.h, each as name##_impl.
    SHELL_WINDOW_OPERATION_OVERRIDES
    Result<void> destroy_impl() override;
    bool ask_page_to_close_impl() override;

private:
    // What the window was before it went full-screen.
    struct Windowed {
        LONG_PTR style = 0;
        WINDOWPLACEMENT placement{};
        // The page put it in full screen, and the shell has not asked for full screen since.
        bool by_page = false;
    };

    static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam,
                                             LPARAM lparam);
    LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam);

    UINT dpi() const;
    // The device pixels of a length in logical pixels at the window's scale.
    int to_physical(double logical) const;
    // The outer size of a window whose client area has the size, with the current frame.
    SIZE outer_size_for(PhysicalSize inner) const;
    // The smallest client area the minimum inner size allows at the window's scale.
    std::optional<PhysicalSize> minimum_inner_size() const;
    // Where the window shows on the screen (physical pixels): a framed window's frame, and a
    // frameless window's client area. The two are the same for a frameless window, except
    // while it is maximised: the system then keeps a frame's width of the window beyond each
    // edge of the work area, where it shows nothing.
    RECT visible_bounds() const;
    bool resize_band_active() const;
    LRESULT hit_test(POINT screen_point) const;
    void frame_changed();
    void extend_frame() const;
    // Goes full screen, or back to what the window was before; by_page records who asked.
    Result<void> change_fullscreen(bool fullscreen, bool by_page);

    // The resize band's thickness in the window's physical pixels.
    int resize_border() const;

    // Compares the window's state and geometry with what was last reported and reports the
    // differences: maximised and minimised first, so that whoever hears of a move or resize
    // can ask the window what caused it. Whoever hears of them may destroy this object.
    void report_changes();

    WindowReporter m_reporter;
    HWND m_window = nullptr;
    std::unique_ptr<WindowContent> m_content;
    std::function<void()> m_session_end;
    // Icons the window shows, destroyed with this object (the window does not own them).
    OwnedIcon m_big_icon;
    OwnedIcon m_small_icon;
    std::optional<LogicalSize> m_min_inner_size;
    bool m_decorated = true;
    bool m_resizable = true;
    std::optional<Windowed> m_fullscreen;
    // A hidden window that is maximised or minimised takes that state when it is shown; until
    // then the state is only recorded, because the system would show the window at once.
    enum class ShowAs { Normal, Maximized, Minimized };
    ShowAs m_show_as = ShowAs::Normal;
    // Reports start once create() has finished: the shell does not know the window before.
    bool m_reporting = false;
};

} // namespace shell::win32
