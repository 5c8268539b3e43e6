#pragma once

// A test double of the shell's backend: windows live in memory, monitors and failures are
// scripted by the test, and events are fired by the test or by the window's own actions.
// The program never uses it.

#include "shell/core/backend.h"

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell::headless {

class HeadlessWindow;

// The world the test double runs in, shared by the test and every backend it opens.
class HeadlessDisplay {
public:
    std::vector<Monitor> monitors{{"HEADLESS-0", {0, 0}, {1920, 1080}, 1}};
    double scale_factor = 1;
    // Scripted failures: opening the backend, creating a window, and window operations by
    // name ("outer_position", "maximize", ...).
    std::optional<Error> open_failure;
    std::optional<Error> create_failure;
    std::map<std::string, Error, std::less<>> failing_operations;
    std::optional<std::filesystem::path> config_base;
    std::optional<std::filesystem::path> local_data_base;
    // Where a new window is placed, in physical pixels.
    PhysicalPosition placement{100, 80};

    // Every call the shell made, in order: "open", "create main", "maximize main", ...
    std::vector<std::string> calls;

    // The shell's own scheme and what answers its requests, once the shell registered them
    // ("register_asset_scheme <scheme>" in calls; a failure is scripted under that name).
    std::string asset_scheme;
    AssetRequestHandler asset_handler;

    // Work for the event loop, run in order once it is ready (after the ready callback).
    void post(std::function<void()> task) { tasks.push_back(std::move(task)); }

    HeadlessWindow* window(std::string_view label) const;

    // The system's monitors or scale change; every open window hears of it.
    void change_monitors(std::vector<Monitor> new_monitors);
    void change_scale_factor(double new_scale_factor);

    BackendFactory factory();

    // What run() returns when no task is left and nobody asked the loop to exit.
    static constexpr int idle_exit_code = -1;

private:
    friend class HeadlessBackend;
    friend class HeadlessWindow;
    std::deque<std::function<void()>> tasks;
    std::map<std::string, HeadlessWindow*, std::less<>> windows;
};

class HeadlessWindow final : public WindowBackend {
public:
    HeadlessWindow(HeadlessDisplay& display, const WindowDescription& description,
                   WindowCallbacks callbacks);
    ~HeadlessWindow() override;

    const WindowDescription& description() const { return m_description; }
    bool focused() const { return m_focused; }
    bool dragging() const { return m_dragging; }

    // What the user or the system does to the window.
    void fire(const WindowEvent& event);
    void user_moves_to(PhysicalPosition position);
    void user_resizes_to(PhysicalSize size);
    void system_close();
    // A page of the window sends a command; the reply the shell gave, once it gave one.
    std::optional<Result<std::string>> page_sends(std::string command, std::string page_url);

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
    std::optional<Error> scripted_failure(std::string_view operation);
    void record(std::string_view operation);
    Monitor current_monitor() const;

    HeadlessDisplay& m_display;
    WindowDescription m_description;
    WindowCallbacks m_callbacks;
    PhysicalPosition m_position;
    PhysicalSize m_size;
    std::optional<std::pair<PhysicalPosition, PhysicalSize>> m_restored; // before maximising
    std::optional<std::pair<PhysicalPosition, PhysicalSize>> m_windowed; // before full-screen
    bool m_maximized = false;
    bool m_minimized = false;
    bool m_visible = false; // created hidden, as every backend creates its windows
    bool m_decorated = true;
    bool m_fullscreen = false;
    bool m_focused = false;
    bool m_dragging = false;
    bool m_destroyed = false;
};

} // namespace shell::headless
