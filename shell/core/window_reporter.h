#pragma once

// How a backend's native window tells the shell what happened to it: every event goes through
// one WindowReporter, which the window owns. Whoever hears of an event may destroy the window,
// and the reporter with it, in the middle of the report; every report says whether the window
// survived it, and a window that did not must not be touched any more.

#include "shell/core/geometry.h"
#include "shell/core/window_event.h"

#include <functional>
#include <memory>
#include <optional>

namespace shell {

// The states of a window that it reports a change of.
struct WindowStates {
    bool maximized = false;
    bool minimized = false;
    bool fullscreen = false;
    friend bool operator==(const WindowStates&, const WindowStates&) = default;
};

class WindowReporter {
public:
    // Tells whether the reporter it was taken from still exists; it stays valid after that.
    class Liveness {
    public:
        bool alive() const { return !m_token.expired(); }

    private:
        friend class WindowReporter;
        explicit Liveness(std::weak_ptr<const int> token) : m_token(std::move(token)) {}
        std::weak_ptr<const int> m_token;
    };

    explicit WindowReporter(std::function<void(const WindowEvent&)> on_event);
    WindowReporter(const WindowReporter&) = delete;
    WindowReporter& operator=(const WindowReporter&) = delete;

    // For a window that must check, after something that may report (a call into the windowing
    // system, say), whether it still exists.
    Liveness liveness() const { return Liveness(m_token); }

    // Reports the event. False when the report destroyed this reporter.
    [[nodiscard]] bool report(const WindowEvent& event);

    // Reports Moved and then Resized for what differs from the position and size reported last
    // (nothing reported yet differs from everything). False when a report destroyed this
    // reporter; the size is then not reported.
    [[nodiscard]] bool report_geometry(PhysicalPosition position, PhysicalSize size);
    // Takes the position and size as reported without reporting them: the window's starting
    // point, which only a change from it is news of.
    void assume_reported(PhysicalPosition position, PhysicalSize size);

    // Reports MaximizedChanged, MinimizedChanged and FullscreenChanged, in that order, for what
    // differs from the states reported last (all false at first). Every new state is recorded
    // before the first report, so that whoever hears of a change and asks, through states(),
    // hears the window as it is. False when a report destroyed this reporter.
    [[nodiscard]] bool report_states(WindowStates states);
    const WindowStates& states() const { return m_states; }

private:
    std::function<void(const WindowEvent&)> m_on_event;
    // Expires with this reporter: the reports check it after calling out.
    std::shared_ptr<const int> m_token = std::make_shared<const int>(0);
    std::optional<PhysicalPosition> m_position;
    std::optional<PhysicalSize> m_size;
    WindowStates m_states;
};

} // namespace shell
