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

inline constexpr std::uint32_t window_icon_copy_width = 256;
inline constexpr std::uint32_t window_icon_copy_height = 256;

// The icon at 256 x 256, the icon theme's picture of that size, made when the program was
// built: the window hands it to systems that take no icon as large as the icon itself, so that
// nothing is scaled at run time.
const WindowIcon& window_icon_copy();

} // namespace tarnwick
