#include "shell/win32/window.h"

#include "lib/win32/text.h"
#include "shell/core/icon.h"
#include "shell/core/resize_border.h"
#include "shell/core/window_limits.h"

// windows.h (through window.h) first: the other Windows headers rely on what it defines.
// clang-format off
#include <dwmapi.h>
#include <shellapi.h>
#include <shellscalingapi.h>
// clang-format on

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace shell::win32 {

namespace {

using win32_text::narrow;
using win32_text::system_error_text;
using win32_text::widen;

constexpr wchar_t window_class_name[] = L"DesktopShellWindow";
constexpr double standard_dpi = USER_DEFAULT_SCREEN_DPI;
int icon_size(int metric, UINT dpi) {
    const int size = ::GetSystemMetricsForDpi(metric, dpi);
    return size > 0 ? size : 32;
}

std::string device_name(const wchar_t* name) {
    return narrow(name).value_or("monitor");
}

BOOL CALLBACK collect_monitor(HMONITOR monitor, HDC /*context*/, LPRECT /*rect*/, LPARAM list) {
    reinterpret_cast<std::vector<HMONITOR>*>(list)->push_back(monitor);
    return TRUE;
}

// The edges of the monitor along which an auto-hide bar waits. The taskbar says whether it hides
// itself; only then is each edge asked about (each question is a message to the taskbar).
AutoHideEdges auto_hide_edges(const RECT& monitor) {
    APPBARDATA bar{};
    bar.cbSize = sizeof bar;
    if ((::SHAppBarMessage(ABM_GETSTATE, &bar) & ABS_AUTOHIDE) == 0) {
        return {};
    }
    bar.rc = monitor;
    const auto waits_at = [&bar](UINT edge) {
        bar.uEdge = edge;
        return ::SHAppBarMessage(ABM_GETAUTOHIDEBAREX, &bar) != 0;
    };
    return AutoHideEdges{
        .left = waits_at(ABE_LEFT),
        .top = waits_at(ABE_TOP),
        .right = waits_at(ABE_RIGHT),
        .bottom = waits_at(ABE_BOTTOM),
    };
}

} // namespace

RECT maximized_client_area(const RECT& proposed, const RECT& monitor, const RECT& work_area,
                           AutoHideEdges auto_hide) {
    // An auto-hide bar reserves no work area, and a window that covers the whole monitor counts
    // as full screen, in front of which the bar never shows: one pixel left free along its edge
    // lets the pointer reach the edge and reveal it. Where the work area already stops short of
    // the edge (another bar is docked there), the pointer reaches it anyway.
    RECT area = work_area;
    if (auto_hide.left && area.left == monitor.left) {
        area.left += 1;
    }
    if (auto_hide.top && area.top == monitor.top) {
        area.top += 1;
    }
    if (auto_hide.right && area.right == monitor.right) {
        area.right -= 1;
    }
    if (auto_hide.bottom && area.bottom == monitor.bottom) {
        area.bottom -= 1;
    }
    // Never more than the window: a window the program sized while it was maximised keeps its
    // size, and a client area outside its window would be drawn nowhere.
    RECT client{};
    if (::IntersectRect(&client, &area, &proposed) == FALSE) {
        return proposed;
    }
    return client;
}

Window::Window(ConstructionKey /*key*/, WindowCallbacks callbacks)
    : m_reporter(std::move(callbacks.on_event)) {}

Result<std::unique_ptr<Window>> Window::create(const WindowDescription& description,
                                               WindowCallbacks callbacks) {
    // Everything that can fail without a window comes first.
    const double width = SHELL_TRY(checked_window_length(description.inner_size.width, "width"));
    const double height = SHELL_TRY(checked_window_length(description.inner_size.height, "height"));
    if (description.min_inner_size) {
        SHELL_TRY(checked_window_length(description.min_inner_size->width, "minimum width"));
        SHELL_TRY(checked_window_length(description.min_inner_size->height, "minimum height"));
    }

    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    static const ATOM window_class = [instance] {
        WNDCLASSEXW registration{};
        registration.cbSize = sizeof registration;
        registration.style = CS_HREDRAW | CS_VREDRAW;
        registration.lpfnWndProc = &Window::window_procedure;
        registration.hInstance = instance;
        registration.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
        // No background: the web view fills the window, and the resize band of a frameless
        // window around it is left to the system (WM_ERASEBKGND), not painted grey on every page.
        registration.hbrBackground = nullptr;
        registration.lpszClassName = window_class_name;
        return ::RegisterClassExW(&registration);
    }();
    if (window_class == 0) {
        return fail("the system refused the window class: " + system_error_text(::GetLastError()));
    }

    auto window = std::make_unique<Window>(ConstructionKey{}, std::move(callbacks));
    window->m_decorated = description.decorated;
    window->m_resizable = description.resizable;
    window->m_min_inner_size = description.min_inner_size;
    // A frameless window keeps the styles of a framed one: they give it the system's drop
    // shadow, the minimise and maximise animations and the snapping of the task bar; the frame
    // itself is taken away by WM_NCCALCSIZE.
    DWORD style = WS_OVERLAPPEDWINDOW;
    if (!description.resizable) {
        style &= ~static_cast<DWORD>(WS_THICKFRAME | WS_MAXIMIZEBOX);
    }
    const std::wstring title = widen(description.title);
    const HWND handle =
        ::CreateWindowExW(0, window_class_name, title.c_str(), style, CW_USEDEFAULT, CW_USEDEFAULT,
                          CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance, window.get());
    if (handle == nullptr) {
        return fail("the system refused the window: " + system_error_text(::GetLastError()));
    }

    const UINT dpi = window->dpi();
    if (description.icon) {
        // Each size is made from the smallest of the icon's pictures that is at least that large,
        // so the box filter only ever shrinks, and from as few pixels as it can.
        const int big_size = icon_size(SM_CXICON, dpi);
        const int small_size = icon_size(SM_CXSMICON, dpi);
        const Icon big_picture =
            pick_picture(*description.icon, static_cast<std::uint32_t>(big_size));
        const Icon small_picture =
            pick_picture(*description.icon, static_cast<std::uint32_t>(small_size));
        window->m_big_icon.reset(
            make_icon(big_picture.rgba(), big_picture.width(), big_picture.height(), big_size));
        window->m_small_icon.reset(make_icon(small_picture.rgba(), small_picture.width(),
                                             small_picture.height(), small_size));
        if (!window->m_big_icon || !window->m_small_icon) {
            return fail("the system refused the window icon");
        }
        ::SendMessageW(handle, WM_SETICON, ICON_BIG,
                       reinterpret_cast<LPARAM>(window->m_big_icon.get()));
        ::SendMessageW(handle, WM_SETICON, ICON_SMALL,
                       reinterpret_cast<LPARAM>(window->m_small_icon.get()));
    }
    if (!window->m_decorated) {
        window->frame_changed();
    }
    PhysicalSize inner{static_cast<std::uint32_t>(window->to_physical(width)),
                       static_cast<std::uint32_t>(window->to_physical(height))};
    if (const auto minimum = window->minimum_inner_size()) {
        inner.width = std::max(inner.width, minimum->width);
        inner.height = std::max(inner.height, minimum->height);
    }
    const SIZE outer = window->outer_size_for(inner);
    ::SetWindowPos(handle, nullptr, 0, 0, outer.cx, outer.cy,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);

    // From here on the window reports what changes; what it is now is the starting point.
    const RECT bounds = window->visible_bounds();
    RECT client{};
    ::GetClientRect(handle, &client);
    window->m_reporter.assume_reported(PhysicalPosition{bounds.left, bounds.top},
                                       PhysicalSize{static_cast<std::uint32_t>(client.right),
                                                    static_cast<std::uint32_t>(client.bottom)});
    window->m_reporting = true;
    return window;
}

Window::~Window() {
    if (m_window != nullptr) {
        // Nothing is reported any more: the procedure no longer finds this object.
        ::SetWindowLongPtrW(m_window, GWLP_USERDATA, 0);
        m_content.reset();
        ::DestroyWindow(m_window);
    }
}

bool Window::ask_page_to_close_impl() {
    return m_content && m_content->ask_to_close();
}

void Window::set_content(std::unique_ptr<WindowContent> content) {
    m_content = std::move(content);
    if (m_content && m_window != nullptr) {
        m_content->place(content_bounds());
    }
}

RECT Window::content_bounds() const {
    RECT client{};
    if (m_window == nullptr) {
        return client;
    }
    ::GetClientRect(m_window, &client);
    if (resize_band_active()) {
        const int band = resize_border();
        client.left += band;
        client.top += band;
        client.right = std::max(client.left, client.right - band);
        client.bottom = std::max(client.top, client.bottom - band);
    }
    return client;
}

bool Window::is_alive() const {
    return m_window != nullptr;
}

UINT Window::dpi() const {
    const UINT value = m_window != nullptr ? ::GetDpiForWindow(m_window) : 0;
    return value != 0 ? value : USER_DEFAULT_SCREEN_DPI;
}

int Window::to_physical(double logical) const {
    return static_cast<int>(std::lround(logical * dpi() / standard_dpi));
}

SIZE Window::outer_size_for(PhysicalSize inner) const {
    // The frame in effect now: none for a frameless window (what the system keeps around it
    // while it is maximised is no frame: the window is restored without it), the system's for
    // another.
    LONG frame_width = 0;
    LONG frame_height = 0;
    if (m_decorated) {
        RECT outer{};
        RECT client{};
        ::GetWindowRect(m_window, &outer);
        ::GetClientRect(m_window, &client);
        frame_width = (outer.right - outer.left) - client.right;
        frame_height = (outer.bottom - outer.top) - client.bottom;
    }
    return SIZE{static_cast<LONG>(std::min<std::uint32_t>(inner.width, INT_MAX / 2)) + frame_width,
                static_cast<LONG>(std::min<std::uint32_t>(inner.height, INT_MAX / 2)) +
                    frame_height};
}

std::optional<PhysicalSize> Window::minimum_inner_size() const {
    if (!m_min_inner_size) {
        return std::nullopt;
    }
    return PhysicalSize{static_cast<std::uint32_t>(to_physical(m_min_inner_size->width)),
                        static_cast<std::uint32_t>(to_physical(m_min_inner_size->height))};
}

RECT Window::visible_bounds() const {
    RECT bounds{};
    if (m_decorated) {
        ::GetWindowRect(m_window, &bounds);
        return bounds;
    }
    ::GetClientRect(m_window, &bounds);
    ::MapWindowPoints(m_window, nullptr, reinterpret_cast<POINT*>(&bounds), 2);
    return bounds;
}

bool Window::resize_band_active() const {
    return m_window != nullptr && !m_decorated && m_resizable && !m_fullscreen &&
           ::IsZoomed(m_window) == FALSE;
}

LRESULT Window::hit_test(POINT screen_point) const {
    if (!resize_band_active()) {
        return HTCLIENT;
    }
    RECT bounds{};
    ::GetWindowRect(m_window, &bounds);
    const auto edge =
        resize_edge_at(screen_point.x - bounds.left, screen_point.y - bounds.top,
                       bounds.right - bounds.left, bounds.bottom - bounds.top, resize_border());
    if (!edge) {
        return HTCLIENT;
    }
    switch (*edge) {
    case ResizeEdge::NorthWest:
        return HTTOPLEFT;
    case ResizeEdge::North:
        return HTTOP;
    case ResizeEdge::NorthEast:
        return HTTOPRIGHT;
    case ResizeEdge::West:
        return HTLEFT;
    case ResizeEdge::East:
        return HTRIGHT;
    case ResizeEdge::SouthWest:
        return HTBOTTOMLEFT;
    case ResizeEdge::South:
        return HTBOTTOM;
    case ResizeEdge::SouthEast:
        return HTBOTTOMRIGHT;
    }
    return HTCLIENT;
}

int Window::resize_border() const {
    return resize_border_pixels(dpi() / standard_dpi);
}

void Window::frame_changed() {
    extend_frame();
    // The system asks WM_NCCALCSIZE again and lays the window out with the new frame.
    ::SetWindowPos(m_window, nullptr, 0, 0, 0, 0,
                   SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE |
                       SWP_NOOWNERZORDER);
}

void Window::extend_frame() const {
    // With a frame of one pixel reaching into the client area, the desktop's compositor draws
    // the system's drop shadow around a window that has no frame of its own. Where there is no
    // compositor the call fails, and the window simply has no shadow.
    const MARGINS margins = m_decorated || m_fullscreen ? MARGINS{0, 0, 0, 0} : MARGINS{1, 1, 1, 1};
    ::DwmExtendFrameIntoClientArea(m_window, &margins);
}

void Window::report_changes() {
    if (!m_reporting || m_window == nullptr) {
        return;
    }
    const bool hidden = ::IsWindowVisible(m_window) == FALSE;
    // Full screen is reported by set_fullscreen_impl, once the window has taken its new place.
    const WindowStates states{
        .maximized = ::IsZoomed(m_window) != FALSE || (hidden && m_show_as == ShowAs::Maximized),
        .minimized = ::IsIconic(m_window) != FALSE || (hidden && m_show_as == ShowAs::Minimized),
        .fullscreen = m_reporter.states().fullscreen,
    };
    if (!m_reporter.report_states(states)) {
        return;
    }
    // A minimised window is parked far off the screen; that place is nobody's business.
    if (::IsIconic(m_window) != FALSE) {
        return;
    }
    const RECT bounds = visible_bounds();
    RECT client{};
    ::GetClientRect(m_window, &client);
    (void)m_reporter.report_geometry(
        PhysicalPosition{bounds.left, bounds.top},
        PhysicalSize{static_cast<std::uint32_t>(std::max<LONG>(0, client.right)),
                     static_cast<std::uint32_t>(std::max<LONG>(0, client.bottom))});
}

LRESULT CALLBACK Window::window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(lparam);
        auto* self = static_cast<Window*>(creation->lpCreateParams);
        self->m_window = window;
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<Window*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self == nullptr) {
        return ::DefWindowProcW(window, message, wparam, lparam);
    }
    // The system that calls the procedure is no C++: an exception must not unwind into it. A
    // message whose handling failed (whoever heard of an event threw) gets the system's own
    // handling, which touches nothing of this object: the handler may have destroyed it.
    try {
        return self->handle(message, wparam, lparam);
    } catch (...) {
        return ::DefWindowProcW(window, message, wparam, lparam);
    }
}

LRESULT Window::handle(UINT message, WPARAM wparam, LPARAM lparam) {
    const HWND window = m_window;
    switch (message) {
    case WM_NCCALCSIZE:
        // Without a frame the client area is the whole window: returning at once leaves the
        // proposed rectangle (the window's) as the client area. Maximised, it is the work area
        // of the window's own monitor, whatever the system proposed: it keeps a frame's width
        // of the window beyond each edge of the work area, and it sizes the window for the
        // primary monitor first and then fits it to the window's own.
        if (wparam != FALSE && !m_decorated) {
            if (::IsZoomed(window) != FALSE && !m_fullscreen) {
                RECT& proposed = reinterpret_cast<NCCALCSIZE_PARAMS*>(lparam)->rgrc[0];
                MONITORINFO info{};
                info.cbSize = sizeof info;
                if (::GetMonitorInfoW(::MonitorFromRect(&proposed, MONITOR_DEFAULTTONEAREST),
                                      &info) != FALSE) {
                    proposed = maximized_client_area(proposed, info.rcMonitor, info.rcWork,
                                                     auto_hide_edges(info.rcMonitor));
                }
            }
            return 0;
        }
        break;
    case WM_NCACTIVATE:
        if (!m_decorated) {
            // The system would paint an inactive caption over the client area; -1 keeps it
            // from painting anything while the activation still changes.
            return ::DefWindowProcW(window, message, wparam, -1);
        }
        break;
    case WM_NCHITTEST:
        if (!m_decorated) {
            return hit_test(
                POINT{static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam))});
        }
        break;
    case WM_GETMINMAXINFO: {
        // The maximised size and place stay the system's: it gives them for the primary monitor
        // and fits them to the window's own, which a size of the window's choosing would not
        // survive on a monitor larger than the primary one. What a frameless window shows
        // maximised is settled by its client area (WM_NCCALCSIZE).
        auto* limits = reinterpret_cast<MINMAXINFO*>(lparam);
        if (const auto minimum = minimum_inner_size()) {
            const SIZE outer = outer_size_for(*minimum);
            limits->ptMinTrackSize.x = outer.cx;
            limits->ptMinTrackSize.y = outer.cy;
        }
        return 0;
    }
    case WM_WINDOWPOSCHANGED: {
        const auto alive = m_reporter.liveness();
        report_changes();
        if (!alive.alive()) {
            return 0;
        }
        if (m_content) {
            const auto* change = reinterpret_cast<const WINDOWPOS*>(lparam);
            m_content->set_visible(::IsIconic(window) == FALSE);
            m_content->place(content_bounds());
            if ((change->flags & SWP_NOMOVE) == 0) {
                m_content->moved();
            }
        }
        break;
    }
    case WM_DPICHANGED: {
        if (!m_reporter.report(window_event::ScaleFactorChanged{HIWORD(wparam) / standard_dpi})) {
            return 0;
        }
        // The system suggests the place and size that keep the window's logical size.
        const auto* suggested = reinterpret_cast<const RECT*>(lparam);
        ::SetWindowPos(window, nullptr, suggested->left, suggested->top,
                       suggested->right - suggested->left, suggested->bottom - suggested->top,
                       SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_SETFOCUS:
        // The keyboard goes on to what fills the window.
        if (m_content) {
            m_content->focus();
        }
        return 0;
    case WM_DISPLAYCHANGE:
        (void)m_reporter.report(window_event::MonitorsChanged{});
        return 0;
    case WM_ERASEBKGND:
        // Nothing of the window's own is drawn; what fills it draws itself.
        return 1;
    case WM_QUERYENDSESSION:
        // The session may end: the program keeps nothing that would make it refuse.
        return TRUE;
    case WM_ENDSESSION:
        // It ends, and the process with it once this returns: what the program keeps is saved
        // now. A copy, since the handler may destroy this window.
        if (wparam != FALSE && m_session_end) {
            const auto handler = m_session_end;
            handler();
        }
        return 0;
    case WM_CLOSE:
        // The window stays: the page is asked first, where it can be, then the shell decides,
        // and destroys it through destroy().
        if (!ask_page_to_close_impl()) {
            (void)m_reporter.report(window_event::CloseRequested{});
        }
        return 0;
    case page_agreed_to_close:
        (void)m_reporter.report(window_event::CloseRequested{});
        return 0;
    case WM_DESTROY:
        // The content (the web view) goes while the window it lives in still exists.
        m_content.reset();
        return 0;
    case WM_NCDESTROY:
        ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        m_window = nullptr;
        (void)m_reporter.report(window_event::Destroyed{});
        return ::DefWindowProcW(window, message, wparam, lparam);
    default:
        break;
    }
    return ::DefWindowProcW(window, message, wparam, lparam);
}

// Queries

Result<PhysicalSize> Window::inner_size_impl() {
    HWND window = m_window;
    RECT client{};
    ::GetClientRect(window, &client);
    return PhysicalSize{static_cast<std::uint32_t>(std::max<LONG>(0, client.right)),
                        static_cast<std::uint32_t>(std::max<LONG>(0, client.bottom))};
}

Result<PhysicalPosition> Window::outer_position_impl() {
    const RECT bounds = visible_bounds();
    return PhysicalPosition{bounds.left, bounds.top};
}

Result<bool> Window::is_maximized_impl() {
    return m_reporter.states().maximized;
}

Result<bool> Window::is_minimized_impl() {
    return m_reporter.states().minimized;
}

Result<bool> Window::is_visible_impl() {
    HWND window = m_window;
    return ::IsWindowVisible(window) != FALSE;
}

Result<bool> Window::is_decorated_impl() {
    return m_decorated;
}

Result<bool> Window::is_fullscreen_impl() {
    return m_fullscreen.has_value();
}

Result<double> Window::scale_factor_impl() {
    return dpi() / standard_dpi;
}

Result<std::vector<Monitor>> Window::available_monitors_impl() {
    std::vector<HMONITOR> handles;
    ::EnumDisplayMonitors(nullptr, nullptr, &collect_monitor, reinterpret_cast<LPARAM>(&handles));
    std::vector<Monitor> monitors;
    for (const HMONITOR handle : handles) {
        MONITORINFOEXW info{};
        info.cbSize = sizeof info;
        if (::GetMonitorInfoW(handle, &info) == FALSE) {
            continue;
        }
        UINT dpi_x = USER_DEFAULT_SCREEN_DPI;
        UINT dpi_y = USER_DEFAULT_SCREEN_DPI;
        if (FAILED(::GetDpiForMonitor(handle, MDT_EFFECTIVE_DPI, &dpi_x, &dpi_y)) || dpi_x == 0) {
            dpi_x = USER_DEFAULT_SCREEN_DPI;
        }
        const RECT& area = info.rcMonitor;
        monitors.push_back(Monitor{
            .name = device_name(info.szDevice),
            .position = {area.left, area.top},
            .size = {static_cast<std::uint32_t>(area.right - area.left),
                     static_cast<std::uint32_t>(area.bottom - area.top)},
            .scale_factor = dpi_x / standard_dpi,
        });
    }
    return monitors;
}

// Actions

Result<void> Window::set_decorations_impl(bool decorated) {
    if (decorated != m_decorated) {
        m_decorated = decorated;
        frame_changed();
    }
    return {};
}

Result<void> Window::set_outer_position_impl(PhysicalPosition position) {
    HWND window = m_window;
    // The position is where the window shows; the system places the window's rectangle.
    RECT bounds{};
    ::GetWindowRect(window, &bounds);
    const RECT shown = visible_bounds();
    ::SetWindowPos(window, nullptr, position.x - (shown.left - bounds.left),
                   position.y - (shown.top - bounds.top), 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return {};
}

Result<void> Window::set_inner_size_impl(PhysicalSize size) {
    HWND window = m_window;
    size = SHELL_TRY(checked_window_size(size));
    // The system holds only the user's resizing to the minimum size; the program's own is held
    // to it here.
    if (const auto minimum = minimum_inner_size()) {
        size.width = std::max(size.width, minimum->width);
        size.height = std::max(size.height, minimum->height);
    }
    const SIZE outer = outer_size_for(size);
    ::SetWindowPos(window, nullptr, 0, 0, outer.cx, outer.cy,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    return {};
}

Result<void> Window::maximize_impl() {
    HWND window = m_window;
    if (::IsWindowVisible(window) == FALSE) {
        m_show_as = ShowAs::Maximized;
        report_changes();
        return {};
    }
    ::ShowWindow(window, SW_MAXIMIZE);
    return {};
}

Result<void> Window::unmaximize_impl() {
    HWND window = m_window;
    if (::IsWindowVisible(window) == FALSE) {
        if (m_show_as == ShowAs::Maximized) {
            m_show_as = ShowAs::Normal;
            report_changes();
        }
        return {};
    }
    if (::IsZoomed(window) != FALSE) {
        ::ShowWindow(window, SW_RESTORE);
    }
    return {};
}

Result<void> Window::minimize_impl() {
    HWND window = m_window;
    if (::IsWindowVisible(window) == FALSE) {
        m_show_as = ShowAs::Minimized;
        report_changes();
        return {};
    }
    ::ShowWindow(window, SW_MINIMIZE);
    return {};
}

Result<void> Window::set_fullscreen_impl(bool fullscreen) {
    if (fullscreen && m_fullscreen) {
        // The shell asks for the full screen the page made: the page's leaving it keeps it now.
        m_fullscreen->by_page = false;
        return {};
    }
    return change_fullscreen(fullscreen, false);
}

Result<void> Window::set_page_fullscreen(bool fullscreen) {
    if (!is_alive() || fullscreen == m_fullscreen.has_value()) {
        return {};
    }
    if (fullscreen) {
        return change_fullscreen(true, true);
    }
    if (!m_fullscreen->by_page) {
        return {};
    }
    return change_fullscreen(false, false);
}

Result<void> Window::change_fullscreen(bool fullscreen, bool by_page) {
    HWND window = m_window;
    if (fullscreen == m_fullscreen.has_value()) {
        return {};
    }
    // The changes below are reported as they happen, and whoever hears of them may destroy
    // this object.
    const auto alive = m_reporter.liveness();
    if (fullscreen) {
        Windowed before;
        before.by_page = by_page;
        before.style = ::GetWindowLongPtrW(window, GWL_STYLE);
        before.placement.length = sizeof before.placement;
        ::GetWindowPlacement(window, &before.placement);
        MONITORINFO info{};
        info.cbSize = sizeof info;
        if (::GetMonitorInfoW(::MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &info) ==
            FALSE) {
            return fail("cannot find the monitor of the window: " +
                        system_error_text(::GetLastError()));
        }
        m_fullscreen = before;
        ::SetWindowLongPtrW(window, GWL_STYLE,
                            (before.style & ~static_cast<LONG_PTR>(WS_OVERLAPPEDWINDOW)) |
                                WS_POPUP);
        extend_frame();
        const RECT& area = info.rcMonitor;
        ::SetWindowPos(window, HWND_TOP, area.left, area.top, area.right - area.left,
                       area.bottom - area.top, SWP_FRAMECHANGED | SWP_NOOWNERZORDER);
    } else {
        const Windowed before = *m_fullscreen;
        m_fullscreen.reset();
        ::SetWindowLongPtrW(window, GWL_STYLE, before.style);
        extend_frame();
        ::SetWindowPlacement(window, &before.placement);
        ::SetWindowPos(window, nullptr, 0, 0, 0, 0,
                       SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER |
                           SWP_NOOWNERZORDER | SWP_NOACTIVATE);
    }
    if (!alive.alive()) {
        return {};
    }
    WindowStates states = m_reporter.states();
    states.fullscreen = fullscreen;
    (void)m_reporter.report_states(states);
    return {};
}

Result<void> Window::show_impl() {
    HWND window = m_window;
    const ShowAs show_as = m_show_as;
    m_show_as = ShowAs::Normal;
    // Showing reports the changes it makes, and whoever hears of them may destroy this object.
    const auto alive = m_reporter.liveness();
    if (::IsWindowVisible(window) == FALSE) {
        // Showing takes a window out of the minimised state; a maximised one shows maximised.
        ::ShowWindow(window, show_as == ShowAs::Maximized ? SW_SHOWMAXIMIZED : SW_SHOWNA);
        if (::IsIconic(window) != FALSE) {
            ::ShowWindow(window, SW_RESTORE);
        }
        // A state that was only recorded while the window was hidden is reported as it ends.
        if (alive.alive()) {
            report_changes();
        }
        return {};
    }
    if (::IsIconic(window) != FALSE) {
        ::ShowWindow(window, SW_RESTORE);
    }
    return {};
}

Result<void> Window::set_focus_impl() {
    HWND window = m_window;
    if (::IsWindowVisible(window) == FALSE || ::IsIconic(window) != FALSE) {
        const auto alive = m_reporter.liveness();
        if (auto shown = show(); !shown || !alive.alive() || m_window == nullptr) {
            return shown;
        }
    }
    ::SetForegroundWindow(window);
    ::SetFocus(window);
    return {};
}

Result<void> Window::start_dragging_impl() {
    HWND window = m_window;
    // A page asks to move the window when its primary button went down; by the time the
    // request arrives the button may be up again (a quick click). A move started then would
    // follow the pointer until the next click, so it starts only while the button is held.
    const int primary = ::GetSystemMetrics(SM_SWAPBUTTON) != 0 ? VK_RBUTTON : VK_LBUTTON;
    if ((::GetAsyncKeyState(primary) & 0x8000) == 0) {
        return {};
    }
    POINT pointer{};
    ::GetCursorPos(&pointer);
    // The press went to the web view, which holds the pointer; the system's move takes it.
    ::ReleaseCapture();
    ::PostMessageW(window, WM_SYSCOMMAND, SC_MOVE | HTCAPTION,
                   MAKELPARAM(static_cast<short>(pointer.x), static_cast<short>(pointer.y)));
    return {};
}

Result<void> Window::destroy_impl() {
    HWND window = m_window;
    // WM_NCDESTROY reports Destroyed, which may destroy this object: nothing of it is touched
    // afterwards.
    ::DestroyWindow(window);
    return {};
}

} // namespace shell::win32
