#pragma once

// One top-level Win32 window: the native part of the shell's window on Windows. The web view
// that fills it is its content (shell/win32/web_view.h); the window itself knows nothing of it.

#include "shell/core/backend.h"

// windows.h first: the other Windows headers rely on what it defines.
// clang-format off
#include <windows.h>
// clang-format on

#include <memory>
#include <optional>
#include <span>
#include <string>

namespace shell::win32 {

// Asks the system for per-monitor DPI awareness (version 2 where the system has it, else
// version 1, else system awareness), before the first window exists: every size and position
// the window layer handles is then in physical pixels of the monitor it is on. The program's
// manifest declares no awareness, so this call is what sets it. Returns the awareness the
// process has afterwards.
DPI_AWARENESS use_per_monitor_dpi_awareness();

// An icon of size × size pixels scaled from a picture of 8-bit RGBA pixels (rows top to bottom),
// colours averaged by their alpha; nullptr when the picture does not hold width × height pixels
// or the system refuses the icon. The caller destroys it with DestroyIcon.
HICON make_icon(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height,
                int size);

// What fills the client area of a window, told where it lies (client coordinates, physical
// pixels) whenever that changes, and when the window gets the keyboard focus. Released before
// the window is destroyed.
class WindowContent {
public:
    virtual ~WindowContent() = default;
    virtual void place(const RECT& bounds) = 0;
    virtual void focus() {}
};

// How thick, in logical pixels, the band along the edges of a frameless window is in which a
// press resizes the window. The content leaves it free, because a press on a child window that
// another process draws (the web view) never reaches this window.
inline constexpr int frameless_resize_border = 4;

class Win32Window final : public WindowBackend {
public:
    // Creates the window, hidden, sized to the description's inner size in logical pixels at
    // the scale of the monitor it opens on. Fails when a size cannot be a window's (before any
    // window exists), when the system refuses the icon (the window it made is destroyed again),
    // and with the system's error when it refuses the window.
    static Result<std::unique_ptr<Win32Window>> create(const WindowDescription& description,
                                                       WindowCallbacks callbacks);

private:
    // Only create() makes windows: the key keeps the constructor to it.
    struct ConstructionKey {};

public:
    Win32Window(ConstructionKey key, WindowCallbacks callbacks);
    Win32Window(const Win32Window&) = delete;
    Win32Window& operator=(const Win32Window&) = delete;
    // Destroys the window if it still exists, without reporting anything.
    ~Win32Window() override;

    // The native window; nullptr once it is destroyed.
    HWND handle() const { return m_window; }
    // Puts the content into the window (replacing any earlier one) and places it.
    void set_content(std::unique_ptr<WindowContent> content);
    // Where the content lies now, in client coordinates: the client area, less the resize band
    // of a frameless window that can be resized.
    RECT content_bounds() const;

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
    // Icons the window shows, destroyed with this object (the window does not own them).
    struct IconHandle {
        void operator()(HICON icon) const { ::DestroyIcon(icon); }
    };
    using OwnedIcon = std::unique_ptr<std::remove_pointer_t<HICON>, IconHandle>;

    // What the window was before it went full-screen.
    struct Windowed {
        LONG_PTR style = 0;
        WINDOWPLACEMENT placement{};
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
    bool resize_band_active() const;
    LRESULT hit_test(POINT screen_point) const;
    void frame_changed();
    void extend_frame() const;

    // Reports the event; false when the report destroyed this object, which must then not be
    // touched any more.
    bool report(const WindowEvent& event);
    // Compares the window's state and geometry with what was last reported and reports the
    // differences: maximised and minimised first, so that whoever hears of a move or resize
    // can ask the window what caused it.
    void report_changes();

    WindowCallbacks m_callbacks;
    HWND m_window = nullptr;
    std::unique_ptr<WindowContent> m_content;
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
    bool m_maximized = false;
    bool m_minimized = false;
    std::optional<PhysicalPosition> m_reported_position;
    std::optional<PhysicalSize> m_reported_size;
    // Expires when this object goes; the window procedure checks it after every report.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

} // namespace shell::win32
