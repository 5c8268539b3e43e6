#include "src/platform/program_icon.h"

#include "lib/ico/ico.h"
#include "program_icon_group.h"

#include <algorithm>

namespace tarnwick::platform {
namespace {

// Nearest-neighbour scaling: only used for sizes the icon group does not hold.
shell::RgbaImage scale(const ico::Rgba& source, std::uint32_t width, std::uint32_t height) {
    shell::RgbaImage out{std::vector<std::uint8_t>(std::size_t{width} * height * 4), width, height};
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::size_t source_y = std::size_t{y} * source.height / height;
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::size_t source_x = std::size_t{x} * source.width / width;
            std::copy_n(&source.pixels[(source_y * source.width + source_x) * 4], 4,
                        &out.rgba[(std::size_t{y} * width + x) * 4]);
        }
    }
    return out;
}

} // namespace

// X11 and Wayland have no system-wide size for large icons: a window hands the desktop a
// picture of any size. The program asks for 32 × 32, the size Windows gives large icons at the
// standard 96 dots an inch, so that both programs take the same picture from the icon group,
// unscaled.
IconSize large_icon_size() {
    return {32, 32};
}

std::optional<shell::RgbaImage> load_program_icon(std::uint32_t width, std::uint32_t height) {
    const auto entries = ico::read_directory(embedded::program_icon_group());
    if (!entries || width == 0 || height == 0) {
        return std::nullopt;
    }
    // The bitmaps of the group (the build leaves out the PNG image, which would need a decoder
    // at run time).
    const ico::Entry* best = nullptr;
    for (const auto& entry : *entries) {
        if (entry.format != ico::ImageFormat::Bitmap) {
            continue;
        }
        const bool covers = entry.width >= width && entry.height >= height;
        const bool best_covers = best && best->width >= width && best->height >= height;
        // The exact size, else the smallest that covers the size, else the largest there is.
        if (!best || (covers && (!best_covers || entry.width < best->width)) ||
            (!covers && !best_covers && entry.width > best->width)) {
            best = &entry;
        }
    }
    if (!best) {
        return std::nullopt;
    }
    auto decoded = ico::decode_bitmap(best->data);
    if (!decoded) {
        return std::nullopt;
    }
    if (decoded->width == width && decoded->height == height) {
        return shell::RgbaImage{std::move(decoded->pixels), width, height};
    }
    return scale(*decoded, width, height);
}

} // namespace tarnwick::platform
