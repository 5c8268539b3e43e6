#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <variant>

namespace shell {

// Every failure of the shell is a value that carries a printable description.
struct Error {
    std::string message;
};

template <typename T>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(std::string message) {
    return std::unexpected(Error{std::move(message)});
}

// Sizes and positions in device pixels.
struct PhysicalSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    friend bool operator==(const PhysicalSize&, const PhysicalSize&) = default;
};

struct PhysicalPosition {
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend bool operator==(const PhysicalPosition&, const PhysicalPosition&) = default;
};

// Sizes in device-independent pixels, scaled by the display's scale factor.
struct LogicalSize {
    double width = 0;
    double height = 0;
    friend bool operator==(const LogicalSize&, const LogicalSize&) = default;
};

struct Monitor {
    std::string name;
    PhysicalPosition position;
    PhysicalSize size;
    double scale_factor = 1;
    friend bool operator==(const Monitor&, const Monitor&) = default;
};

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
