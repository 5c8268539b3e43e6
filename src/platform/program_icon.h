#pragma once

#include "shell/core/settings.h"

#include <cstdint>
#include <optional>

namespace tarnwick::platform {

// The number of the program's icon group: the system loads the default window icon by it.
inline constexpr std::uint16_t program_icon_group_id = 32512;

struct IconSize {
    int width;
    int height;
};

// The size the system gives large icons (on Windows SM_CXICON by SM_CYICON). The value is the
// system's: it may be 0 or less where the system does not know.
IconSize large_icon_size();

// The image of the program's icon group for the size, as RGBA: the image of that size, or the
// nearest larger one scaled down. Nothing when the program has no icon group or it cannot be
// read.
std::optional<shell::RgbaImage> load_program_icon(std::uint32_t width, std::uint32_t height);

} // namespace tarnwick::platform
