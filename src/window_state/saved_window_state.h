#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace tarnwick {

// What the program remembers of one window between runs. Sizes and positions are physical
// (device) pixels. The members stand in the order the window-state file writes them.
struct SavedWindowState {
    std::uint32_t width = 0;  // inner (client-area) width
    std::uint32_t height = 0; // inner (client-area) height
    std::int32_t x = 0;       // left edge of the outer frame, screen coordinates
    std::int32_t y = 0;       // top edge of the outer frame
    // The x and y that the most recent tracked move replaced; in a maximised window's record,
    // where the window was in its normal state, which it reopens at and un-maximises to.
    std::int32_t prev_x = 0;
    std::int32_t prev_y = 0;
    bool maximized = false;
    bool visible = true;
    bool decorated = true;
    bool fullscreen = false;

    friend bool operator==(const SavedWindowState&, const SavedWindowState&) = default;
};

// Which parts of a window's state an operation handles.
enum class WindowStateFlags : std::uint32_t {
    None = 0,
    Size = 1,         // width, height
    Position = 2,     // x, y, prev_x, prev_y
    Maximized = 4,    // maximized
    Visible = 8,      // visible
    Decorations = 16, // decorated
    Fullscreen = 32,  // fullscreen
    All = 63,
};

constexpr WindowStateFlags operator|(WindowStateFlags a, WindowStateFlags b) {
    return static_cast<WindowStateFlags>(static_cast<std::uint32_t>(a) |
                                         static_cast<std::uint32_t>(b));
}
constexpr WindowStateFlags operator&(WindowStateFlags a, WindowStateFlags b) {
    return static_cast<WindowStateFlags>(static_cast<std::uint32_t>(a) &
                                         static_cast<std::uint32_t>(b));
}
constexpr WindowStateFlags operator~(WindowStateFlags a) {
    return static_cast<WindowStateFlags>(~static_cast<std::uint32_t>(a) &
                                         static_cast<std::uint32_t>(WindowStateFlags::All));
}
constexpr WindowStateFlags& operator|=(WindowStateFlags& a, WindowStateFlags b) {
    return a = a | b;
}
constexpr WindowStateFlags& operator&=(WindowStateFlags& a, WindowStateFlags b) {
    return a = a & b;
}

// Whether every bit of `flag` is set in `flags`.
constexpr bool has(WindowStateFlags flags, WindowStateFlags flag) {
    return (flags & flag) == flag;
}

// A value with any bit above the fullscreen bit (any value over 63) names no part of the
// state and is refused wherever flags come from outside.
constexpr bool is_valid(WindowStateFlags flags) {
    return static_cast<std::uint32_t>(flags) <= static_cast<std::uint32_t>(WindowStateFlags::All);
}

// Every remembered window, by label. The transparent comparator lets a std::string_view label
// look a record up without a copy.
using WindowStateMap = std::map<std::string, SavedWindowState, std::less<>>;

} // namespace tarnwick
