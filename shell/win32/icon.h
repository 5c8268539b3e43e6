#pragma once

// The window's icons: a picture of the shell's icon scaled to the sizes the system asks for.

// windows.h first: the other Windows headers rely on what it defines.
// clang-format off
#include <windows.h>
// clang-format on

#include <cstdint>
#include <memory>
#include <span>
#include <type_traits>

namespace shell::win32 {

// An icon of size × size pixels scaled from a picture of 8-bit RGBA pixels (rows top to bottom),
// colours averaged by their alpha; nullptr when the picture does not hold width × height pixels
// or the system refuses the icon. The caller destroys it with DestroyIcon.
HICON make_icon(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height,
                int size);

// An icon destroyed with its owner.
struct IconHandle {
    void operator()(HICON icon) const { ::DestroyIcon(icon); }
};
using OwnedIcon = std::unique_ptr<std::remove_pointer_t<HICON>, IconHandle>;

} // namespace shell::win32
