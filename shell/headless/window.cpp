/*
 * Simulates a window in memory, with a test's script deciding which operations fail. Each
 * operation first goes through scripted(), which logs it in the shared Display and may return an
 * error before any state changes. Setters then pass through the same user_moves_to() and
 * user_resizes_to() that stand for the user's own actions, so both report the same events.
 * Maximising either takes effect at once or waits in a queue until window_manager_answers() drains
 * it.
 */
#include "shell/headless/window.h"

#include <algorithm>
#include <cmath>

namespace shell::headless {

Window::Window(Display& display, const WindowDescription& description, WindowCallbacks callbacks)
    : m_display(display), m_description(description), m_callbacks(std::move(callbacks)),
      m_position(display.placement), m_decorated(description.decorated) {
    const auto physical = [&](double logical) {
        // Rounds to the nearest pixel, halves away from zero: 333 logical at scale 1.5 is 499.5
        // and becomes 500.
        return static_cast<std::uint32_t>(std::lround(logical * display.scale_factor));
    };
    m_size = {physical(description.inner_size.width), physical(description.inner_size.height)};
    // A later window with the same label takes over this entry.
    m_display.windows[m_description.label] = this;
}

Window::~Window() {
    const auto found = m_display.windows.find(m_description.label);
    // The entry may by now belong to a newer window with the same label, which must stay
    // registered when this one goes.
    if (found != m_display.windows.end() && found->second == this) {
        m_display.windows.erase(found);
    }
}

Result<void> Window::scripted(std::string_view operation) {
    // Logged before the failure lookup, so failed attempts appear in the calls too.
    m_display.calls.push_back(std::string(operation) + " " + m_description.label);
    const auto found = m_display.failing_operations.find(operation);
    if (found == m_display.failing_operations.end()) {
        return {};
    }
    return std::unexpected(found->second);
}

bool Window::is_alive() const {
    return !m_destroyed;
}

void Window::fire(const WindowEvent& event) {
    if (m_callbacks.on_event) {
        m_callbacks.on_event(event);
    }
}

void Window::user_moves_to(PhysicalPosition position) {
    // State changes before the event fires, so a handler that asks for the position gets the new
    // one. The event fires even when the position is the same as before.
    m_position = position;
    fire(window_event::Moved{position});
}

void Window::user_resizes_to(PhysicalSize size) {
    m_size = size;
    fire(window_event::Resized{size});
}

void Window::system_close() {
    // Only asks: the window stays alive until destroy_impl() succeeds.
    fire(window_event::CloseRequested{});
}

std::optional<Result<std::string>> Window::page_sends(std::string command, std::string page_url) {
    std::optional<Result<std::string>> answer;
    m_callbacks.on_page_request(
        {std::move(command), std::move(page_url)},
        [&answer](Result<std::string> reply) { answer = std::move(reply); });
    return answer;
}

Result<PhysicalSize> Window::inner_size_impl() {
    SHELL_TRY(scripted("inner_size"));
    return m_size;
}
Result<PhysicalPosition> Window::outer_position_impl() {
    SHELL_TRY(scripted("outer_position"));
    return m_position;
}
Result<bool> Window::is_maximized_impl() {
    SHELL_TRY(scripted("is_maximized"));
    // The last request the window manager has not answered yet is the window's state.
    return m_requested_maximized.empty() ? m_maximized : m_requested_maximized.back();
}
Result<bool> Window::is_minimized_impl() {
    SHELL_TRY(scripted("is_minimized"));
    return m_minimized;
}
Result<bool> Window::is_visible_impl() {
    SHELL_TRY(scripted("is_visible"));
    return m_visible;
}
Result<bool> Window::is_decorated_impl() {
    SHELL_TRY(scripted("is_decorated"));
    return m_decorated;
}
Result<bool> Window::is_fullscreen_impl() {
    SHELL_TRY(scripted("is_fullscreen"));
    return m_fullscreen;
}
Result<double> Window::scale_factor_impl() {
    SHELL_TRY(scripted("scale_factor"));
    return m_display.scale_factor;
}
Result<std::vector<Monitor>> Window::available_monitors_impl() {
    SHELL_TRY(scripted("available_monitors"));
    return m_display.monitors;
}
Result<void> Window::set_decorations_impl(bool decorated) {
    SHELL_TRY(scripted("set_decorations"));
    m_decorated = decorated;
    return {};
}
Result<void> Window::set_outer_position_impl(PhysicalPosition position) {
    SHELL_TRY(scripted("set_outer_position"));
    user_moves_to(position);
    return {};
}
Result<void> Window::set_inner_size_impl(PhysicalSize size) {
    SHELL_TRY(scripted("set_inner_size"));
    // Like a real system, the window never becomes smaller than its minimum size, at the
    // display's scale; each side is held on its own.
    if (const auto& minimum = m_description.min_inner_size) {
        const auto physical = [&](double logical) {
            return static_cast<std::uint32_t>(std::lround(logical * m_display.scale_factor));
        };
        // With a minimum of 400 by 300 at scale 1.5, the floor is 600 by 450, so a request for 500
        // by 900 gives 600 by 900.
        size.width = std::max(size.width, physical(minimum->width));
        size.height = std::max(size.height, physical(minimum->height));
    }
    user_resizes_to(size);
    return {};
}
Result<void> Window::maximize_impl() {
    SHELL_TRY(scripted("maximize"));
    if (m_display.window_manager_answers_later) {
        // Success here means only that the request was queued; no state changes and no event fires
        // yet.
        m_requested_maximized.push_back(true);
        return {};
    }
    carry_out_maximized(true);
    return {};
}

Monitor Window::current_monitor() const {
    // The monitor the window's corner is on; the first one when it is on none.
    Monitor monitor;
    if (!m_display.monitors.empty()) {
        monitor = m_display.monitors.front();
        for (const auto& candidate : m_display.monitors) {
            // Summed in 64 bits so that a large position plus width cannot wrap. The right and
            // bottom edges are exclusive: on a monitor at x 0 that is 1920 wide, a corner at 1920
            // is already outside.
            const auto right =
                static_cast<std::int64_t>(candidate.position.x) + candidate.size.width;
            const auto bottom =
                static_cast<std::int64_t>(candidate.position.y) + candidate.size.height;
            if (candidate.position.x <= m_position.x && m_position.x < right &&
                candidate.position.y <= m_position.y && m_position.y < bottom) {
                monitor = candidate;
                break;
            }
        }
    }
    return monitor;
}
Result<void> Window::unmaximize_impl() {
    SHELL_TRY(scripted("unmaximize"));
    if (m_display.window_manager_answers_later) {
        m_requested_maximized.push_back(false);
        return {};
    }
    carry_out_maximized(false);
    return {};
}

void Window::window_manager_answers(std::size_t count) {
    for (; count > 0 && !m_requested_maximized.empty(); --count) {
        const bool maximized = m_requested_maximized.front();
        // Removed before it is carried out, so a handler that asks is_maximized() during the
        // events no longer sees this request as pending.
        m_requested_maximized.pop_front();
        carry_out_maximized(maximized);
    }
}

void Window::carry_out_maximized(bool maximized) {
    // A repeated maximise must stop here, or it would overwrite the saved place with the maximised
    // one and a restore would lead nowhere.
    if (m_maximized == maximized) {
        return;
    }
    if (maximized) {
        // Saved before the moves below replace both values.
        m_restored = {m_position, m_size};
    }
    m_maximized = maximized;
    fire(window_event::MaximizedChanged{maximized});
    if (maximized) {
        // Like a window manager: the window moves to the corner of the monitor it is on (the
        // first one when it is on none) and fills it.
        const auto monitor = current_monitor();
        user_moves_to(monitor.position);
        user_resizes_to(monitor.size);
    } else if (m_restored) {
        user_moves_to(m_restored->first);
        user_resizes_to(m_restored->second);
    }
}

Result<void> Window::minimize_impl() {
    SHELL_TRY(scripted("minimize"));
    // Minimising twice reports one change.
    if (!m_minimized) {
        m_minimized = true;
        m_focused = false;
        fire(window_event::MinimizedChanged{true});
    }
    return {};
}
Result<void> Window::set_fullscreen_impl(bool fullscreen) {
    SHELL_TRY(scripted("set_fullscreen"));
    if (m_fullscreen == fullscreen) {
        return {};
    }
    // Like a window manager: full-screen, the window covers the monitor it is on, and it
    // returns to its place and size after.
    m_fullscreen = fullscreen;
    fire(window_event::FullscreenChanged{fullscreen});
    if (fullscreen) {
        // Kept apart from m_restored so the two states nest: a maximised window that goes
        // full-screen returns to its maximised bounds, and a later unmaximise still finds the
        // earlier ones.
        m_windowed = {m_position, m_size};
        const auto monitor = current_monitor();
        user_moves_to(monitor.position);
        user_resizes_to(monitor.size);
    } else if (m_windowed) {
        user_moves_to(m_windowed->first);
        user_resizes_to(m_windowed->second);
    }
    return {};
}
Result<void> Window::show_impl() {
    SHELL_TRY(scripted("show"));
    m_visible = true;
    // Showing also ends a minimise, but focus lost by minimising comes back only through
    // set_focus_impl().
    if (m_minimized) {
        m_minimized = false;
        fire(window_event::MinimizedChanged{false});
    }
    return {};
}
Result<void> Window::set_focus_impl() {
    SHELL_TRY(scripted("set_focus"));
    m_focused = true;
    return {};
}
Result<void> Window::start_dragging_impl() {
    SHELL_TRY(scripted("start_dragging"));
    m_dragging = true;
    return {};
}
Result<void> Window::destroy_impl() {
    SHELL_TRY(scripted("destroy"));
    // Set before the event, so is_alive() is already false for its handler. The display's entry
    // remains until the destructor runs.
    m_destroyed = true;
    m_visible = false;
    fire(window_event::Destroyed{});
    return {};
}

} // namespace shell::headless
