#include "src/window_icon.h"

#include "window_icon_copy_rgba.h"
#include "window_icon_rgba.h"

#include <cstddef>

namespace tarnwick {

// A picture of another size fails the build when it is decoded; these hold the two ends
// together.
static_assert(embedded::window_icon_rgba_size ==
              std::size_t{window_icon_width} * window_icon_height * 4);
static_assert(embedded::window_icon_copy_rgba_size ==
              std::size_t{window_icon_copy_width} * window_icon_copy_height * 4);

const WindowIcon& window_icon_copy() {
    static const WindowIcon icon{embedded::window_icon_copy_rgba(), window_icon_copy_width,
                                 window_icon_copy_height};
    return icon;
}

const WindowIcon& window_icon() {
    static const WindowIcon icon{embedded::window_icon_rgba(), window_icon_width,
                                 window_icon_height};
    return icon;
}

} // namespace tarnwick
