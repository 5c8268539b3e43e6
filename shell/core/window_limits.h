#pragma once

// The sizes a window can have, checked once for every backend, with the one message that says
// a size is not one of them.

#include "shell/core/geometry.h"
#include "shell/core/result.h"

#include <cmath>
#include <sstream>
#include <string>
#include <string_view>

namespace shell {

// The longest side, in pixels, a window can have: larger than any arrangement of monitors,
// small enough that a frame added to it, or a scale factor applied to it, stays within an int.
inline constexpr double largest_window_length = 1 << 20;

// A length from a window's description (logical pixels): finite, at least 1 and at most
// largest_window_length. The error names what the length is ("width", "minimum height").
inline Result<double> checked_window_length(double value, std::string_view what) {
    if (!std::isfinite(value) || value < 1 || value > largest_window_length) {
        std::ostringstream text;
        text << "invalid window size: the " << what << " " << value
             << " is not a size a window can have";
        return fail(text.str());
    }
    return value;
}

// A size asked of an open window (physical pixels): each side at least 1 and at most
// largest_window_length.
inline Result<PhysicalSize> checked_window_size(PhysicalSize size) {
    const auto fits = [](std::uint32_t length) {
        return length >= 1 && length <= largest_window_length;
    };
    if (!fits(size.width) || !fits(size.height)) {
        return fail("invalid window size: " + std::to_string(size.width) + " × " +
                    std::to_string(size.height) + " is not a size a window can have");
    }
    return size;
}

} // namespace shell
