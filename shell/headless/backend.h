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

class Window;

// The world the test double runs in, shared by the test and every backend it opens.
class Display {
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
    // Whether the window manager answers a maximise or restore only when the test says so
    // (Window::window_manager_answers). Until then a window reports the state last asked for,
    // as a real backend does between its request and the answer, and has not moved.
    bool window_manager_answers_later = false;

    // Every call the shell made, in order: "open", "create main", "maximize main", ...
    std::vector<std::string> calls;

    // The shell's own scheme and what answers its requests, once the shell registered them
    // ("register_asset_scheme <scheme>" in calls; a failure is scripted under that name).
    std::string asset_scheme;
    AssetRequestHandler asset_handler;

    // Work for the event loop, run in order once it is ready (after the ready callback).
    void post(std::function<void()> task) { tasks.push_back(std::move(task)); }

    Window* window(std::string_view label) const;

    // The system's monitors or scale change; every open window hears of it.
    void change_monitors(std::vector<Monitor> new_monitors);
    void change_scale_factor(double new_scale_factor);

    BackendFactory factory();

    // What run() returns when no task is left and nobody asked the loop to exit.
    static constexpr int idle_exit_code = -1;

private:
    friend class Backend;
    friend class Window;
    std::deque<std::function<void()>> tasks;
    std::map<std::string, Window*, std::less<>> windows;
};

} // namespace shell::headless
