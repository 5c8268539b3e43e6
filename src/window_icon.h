#pragma once

#include <cstdint>
#include <span>

namespace tarnwick {

// The main window's icon as raw 8-bit RGBA pixels: rows from top to bottom, pixels from left
// to right, four bytes a pixel in the order red, green, blue, alpha.
struct WindowIcon {
    std::span<const std::uint8_t> rgba;
    std::uint32_t width;
    std::uint32_t height;
};

inline constexpr std::uint32_t window_icon_width = 512;
inline constexpr std::uint32_t window_icon_height = 512;

// The icon, decoded from icons/window-icon.png when the program was built. Its pixels are a
// constant of the program: nothing is read or decoded when it is used.
const WindowIcon& window_icon();

} // namespace tarnwick
