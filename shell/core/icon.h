#pragma once

#include "shell/core/result.h"

#include <cstdint>
#include <optional>
#include <span>

namespace shell {

// Pixels of a window icon: rows top to bottom, pixels left to right, 8-bit R, G, B, A.
class Icon {
public:
    // Fails when a dimension is 0 or the buffer does not hold exactly width × height pixels.
    // The pixels are used where they lie, without a copy: they must live as long as the
    // program (a constant of the program, as icons are).
    static Result<Icon> from_static_rgba(std::span<const std::uint8_t> rgba, std::uint32_t width,
                                         std::uint32_t height);

    // The same picture at a smaller size, made when the program was built, which a system that
    // takes no icon as large as this one uses instead of scaling it down at run time. Fails,
    // leaving the icon as it was, as from_static_rgba does, or when the copy is not smaller in
    // both dimensions.
    Result<void> set_smaller_copy(std::span<const std::uint8_t> rgba, std::uint32_t width,
                                  std::uint32_t height);

    std::span<const std::uint8_t> rgba() const { return m_rgba; }
    std::uint32_t width() const { return m_width; }
    std::uint32_t height() const { return m_height; }
    // The smaller copy, when the icon has one; it has none of its own.
    std::optional<Icon> smaller_copy() const;

private:
    Icon(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height)
        : m_rgba(rgba), m_width(width), m_height(height) {}

    std::span<const std::uint8_t> m_rgba;
    std::uint32_t m_width;
    std::uint32_t m_height;
    std::span<const std::uint8_t> m_copy_rgba;
    std::uint32_t m_copy_width = 0;
    std::uint32_t m_copy_height = 0;
};

// Which of the icon's pictures (the icon itself or its smaller copy) a backend hands a system
// that shows it at `wanted` pixels a side: the smallest one that is at least that large in both
// dimensions, so that the system or the backend only ever scales down and does the least work;
// when neither is that large, the larger one, the icon itself.
Icon pick_picture(const Icon& icon, std::uint32_t wanted);

} // namespace shell
