#pragma once

#include "shell/core/geometry.h"

#include <variant>

namespace shell {

// What a window reports to the shell.
namespace window_event {
struct Moved {
    PhysicalPosition position; // the new outer position
};
struct Resized {
    PhysicalSize size; // the new inner size
};
struct CloseRequested {};
struct Destroyed {};
struct MaximizedChanged {
    bool maximized = false;
};
struct MinimizedChanged {
    bool minimized = false;
};
struct FullscreenChanged {
    bool fullscreen = false;
};
struct ScaleFactorChanged {
    double scale_factor = 1; // device pixels per logical pixel
};
// Monitors were added, removed or rearranged; available_monitors() gives the new list.
struct MonitorsChanged {};
} // namespace window_event

using WindowEvent =
    std::variant<window_event::Moved, window_event::Resized, window_event::CloseRequested,
                 window_event::Destroyed, window_event::MaximizedChanged,
                 window_event::MinimizedChanged, window_event::FullscreenChanged,
                 window_event::ScaleFactorChanged, window_event::MonitorsChanged>;

} // namespace shell
