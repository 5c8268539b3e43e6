#pragma once

#include "shell/headless/backend.h"

#include <cstddef>
#include <deque>
#include <limits>
#include <optional>
#include <string>
#include <utility>

namespace shell::headless {

// One window of the display, in memory: it moves, resizes, maximises and goes full-screen
// as a window manager would make it, and reports every change as a real backend does.
class Window final : public WindowBackend {
public:
    Window(Display& display, const WindowDescription& description, WindowCallbacks callbacks);
    ~Window() override;

    const WindowDescription& description() const { return m_description; }
    bool focused() const { return m_focused; }
    bool dragging() const { return m_dragging; }

    // What the user or the system does to the window.
    void fire(const WindowEvent& event);
    void user_moves_to(PhysicalPosition position);
    void user_resizes_to(PhysicalSize size);
    void system_close();
    // The window manager carries out the oldest `count` of the maximises and restores asked
    // for while the display's window_manager_answers_later was set, in the order asked.
    void window_manager_answers(std::size_t count = std::numeric_limits<std::size_t>::max());
    // A page of the window sends a command; the reply the shell gave, once it gave one.
    std::optional<Result<std::string>> page_sends(std::string command, std::string page_url);

protected:
    bool is_alive() const override;
    // The operations of shell/core/window_operations.h, each as name##_impl.
    SHELL_WINDOW_OPERATION_OVERRIDES
    Result<void> destroy_impl() override;

private:
    // Records the operation in the display's calls, and fails when the test scripted it to.
    Result<void> scripted(std::string_view operation);
    Monitor current_monitor() const;
    // What the window manager does to the window for a maximise or restore.
    void carry_out_maximized(bool maximized);

    Display& m_display;
    WindowDescription m_description;
    WindowCallbacks m_callbacks;
    PhysicalPosition m_position;
    PhysicalSize m_size;
    std::optional<std::pair<PhysicalPosition, PhysicalSize>> m_restored; // before maximising
    std::optional<std::pair<PhysicalPosition, PhysicalSize>> m_windowed; // before full-screen
    bool m_maximized = false;
    std::deque<bool> m_requested_maximized; // asked for, not answered yet; oldest first
    bool m_minimized = false;
    bool m_visible = false; // created hidden, as every backend creates its windows
    bool m_decorated = true;
    bool m_fullscreen = false;
    bool m_focused = false;
    bool m_dragging = false;
    bool m_destroyed = false;
};

} // namespace shell::headless
