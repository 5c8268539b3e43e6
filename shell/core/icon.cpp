/*
 * Checks pixel buffers against their stated dimensions and keeps views of them, the smaller copy
 * as a second view inside the icon, from which one picture is chosen by size.
 */
#include "shell/core/icon.h"

#include <string>

namespace shell {

Result<Icon> Icon::from_static_rgba(std::span<const std::uint8_t> rgba, std::uint32_t width,
                                    std::uint32_t height) {
    if (width == 0 || height == 0) {
        return fail("invalid icon: width and height must be greater than 0");
    }
    if (rgba.size() % 4 != 0) {
        return fail("invalid icon: the pixel buffer's length (" + std::to_string(rgba.size()) +
                    " bytes) is not a multiple of 4");
    }
    // Widened before multiplying: in 32 bits 65536 × 65536 would wrap to 0 and match an empty
    // buffer.
    const auto pixels = static_cast<std::uint64_t>(width) * height;
    if (rgba.size() / 4 != pixels) {
        return fail("invalid icon: " + std::to_string(rgba.size() / 4) +
                    " pixels do not make a picture of " + std::to_string(width) + " × " +
                    std::to_string(height));
    }
    return Icon(rgba, width, height);
}

Result<void> Icon::set_smaller_copy(std::span<const std::uint8_t> rgba, std::uint32_t width,
                                    std::uint32_t height) {
    // Run only for its checks; an error returns here, before any member has changed.
    SHELL_TRY(from_static_rgba(rgba, width, height));
    if (width >= m_width || height >= m_height) {
        return fail("invalid icon copy: " + std::to_string(width) + " × " + std::to_string(height) +
                    " is not smaller than the icon's " + std::to_string(m_width) + " × " +
                    std::to_string(m_height));
    }
    m_copy_rgba = rgba;
    m_copy_width = width;
    m_copy_height = height;
    return {};
}

std::optional<Icon> Icon::smaller_copy() const {
    // An empty span means no copy was set, as the checks refuse a zero dimension and so an empty
    // buffer.
    if (m_copy_rgba.empty()) {
        return std::nullopt;
    }
    return Icon(m_copy_rgba, m_copy_width, m_copy_height);
}

Icon pick_picture(const Icon& icon, std::uint32_t wanted) {
    const auto copy = icon.smaller_copy();
    // With a 256 × 256 icon and a 64 × 64 copy, 48 gives the copy and 65 the icon.
    if (copy && copy->width() >= wanted && copy->height() >= wanted) {
        return *copy;
    }
    return icon;
}

} // namespace shell
