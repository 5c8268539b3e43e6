/*
 * Passes a window's events to one callback, leaving out geometry and states equal to those last
 * recorded. New values are stored before the callback runs, and a false result stops the sequence
 * before a destroyed reporter's members are touched.
 */
#include "shell/core/window_reporter.h"

#include <utility>

namespace shell {

WindowReporter::WindowReporter(std::function<void(const WindowEvent&)> on_event)
    : m_on_event(std::move(on_event)) {}

bool WindowReporter::report(const WindowEvent& event) {
    // Taken before the call, because m_token itself may be gone afterwards.
    const Liveness alive = liveness();
    // A copy, because the report may destroy this reporter and with it the callback.
    const auto on_event = m_on_event;
    if (on_event) {
        on_event(event);
    }
    return alive.alive();
}

bool WindowReporter::report_geometry(PhysicalPosition position, PhysicalSize size) {
    if (position != m_position) {
        m_position = position;
        if (!report(window_event::Moved{position})) {
            return false;
        }
    }
    if (size != m_size) {
        m_size = size;
        return report(window_event::Resized{size});
    }
    return true;
}

void WindowReporter::assume_reported(PhysicalPosition position, PhysicalSize size) {
    m_position = position;
    m_size = size;
}

bool WindowReporter::report_states(WindowStates states) {
    // The comparisons use local copies, so a nested call cannot alter them. If maximized and
    // fullscreen both turn true, MaximizedChanged goes first and FullscreenChanged follows only if
    // the reporter survives.
    const WindowStates old = std::exchange(m_states, states);
    if (states.maximized != old.maximized &&
        !report(window_event::MaximizedChanged{states.maximized})) {
        return false;
    }
    if (states.minimized != old.minimized &&
        !report(window_event::MinimizedChanged{states.minimized})) {
        return false;
    }
    if (states.fullscreen != old.fullscreen) {
        return report(window_event::FullscreenChanged{states.fullscreen});
    }
    return true;
}

} // namespace shell
