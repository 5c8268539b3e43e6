/*
 * Turns a picture of RGBA bytes into a square Windows icon. make_icon checks the picture's
 * measurements, has GDI allocate a 32-bit DIB section, copies the output of scaled_bgra into it
 * and passes it with a one-bit mask to CreateIconIndirect. That call copies both bitmaps, so their
 * owners can delete them on return while the icon lives on.
 */
#include "shell/win32/icon.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace shell::win32 {

namespace {

// A picture scaled to size × size by averaging the source pixels each target pixel covers,
// colours weighted by their alpha; then as the 32-bit BGRA rows, top row first, that a DIB
// section holds.
std::vector<std::uint8_t> scaled_bgra(std::span<const std::uint8_t> rgba,
                                      std::uint32_t picture_width, std::uint32_t picture_height,
                                      int size) {
    const auto width = static_cast<std::size_t>(picture_width);
    const auto height = static_cast<std::size_t>(picture_height);
    const auto target = static_cast<std::size_t>(size);
    std::vector<std::uint8_t> out(target * target * 4);
    for (std::size_t y = 0; y < target; ++y) {
        const std::size_t top = y * height / target;
        // At least one source row is covered even when enlarging: from 2 rows to 4, target row 0
        // would otherwise span 0 to 0 and the average would divide by zero. When shrinking 5 rows
        // to 2, the spans 0–2 and 2–5 meet without a gap.
        const std::size_t bottom = std::max(top + 1, (y + 1) * height / target);
        for (std::size_t x = 0; x < target; ++x) {
            const std::size_t left = x * width / target;
            const std::size_t right = std::max(left + 1, (x + 1) * width / target);
            double red = 0;
            double green = 0;
            double blue = 0;
            double alpha = 0;
            for (std::size_t sy = top; sy < bottom; ++sy) {
                for (std::size_t sx = left; sx < right; ++sx) {
                    const std::uint8_t* pixel = &rgba[(sy * width + sx) * 4];
                    const double weight = pixel[3];
                    red += pixel[0] * weight;
                    green += pixel[1] * weight;
                    blue += pixel[2] * weight;
                    alpha += weight;
                }
            }
            const auto count = static_cast<double>((bottom - top) * (right - left));
            std::uint8_t* pixel = &out[(y * target + x) * 4];
            // Where everything covered is transparent there is no weight to divide by, and the
            // colour bytes keep the zeros the vector started with.
            if (alpha > 0) {
                pixel[0] = static_cast<std::uint8_t>(std::lround(blue / alpha));
                pixel[1] = static_cast<std::uint8_t>(std::lround(green / alpha));
                pixel[2] = static_cast<std::uint8_t>(std::lround(red / alpha));
            }
            // Alpha is averaged over the pixel count, colour over the alpha sum. An opaque red
            // pixel beside a transparent one gives red 255 at alpha 128, not a darkened red.
            pixel[3] = static_cast<std::uint8_t>(std::lround(alpha / count));
        }
    }
    return out;
}

struct GdiObject {
    void operator()(HGDIOBJ object) const { ::DeleteObject(object); }
};
using OwnedBitmap = std::unique_ptr<std::remove_pointer_t<HBITMAP>, GdiObject>;

} // namespace

HICON make_icon(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height,
                int size) {
    // The exact byte count keeps the indexing in scaled_bgra within the span (a 2 × 3 picture must
    // bring 24 bytes), and the zero tests keep its divisors above zero.
    if (size <= 0 || width == 0 || height == 0 ||
        rgba.size() != std::size_t{width} * std::size_t{height} * 4) {
        return nullptr;
    }
    BITMAPV5HEADER header{};
    header.bV5Size = sizeof header;
    header.bV5Width = size;
    header.bV5Height = -size; // top row first
    header.bV5Planes = 1;
    header.bV5BitCount = 32;
    header.bV5Compression = BI_BITFIELDS;
    // Read as little-endian 32-bit values, these masks put blue in the first byte and alpha in the
    // last, the order scaled_bgra writes. The two must change together.
    header.bV5RedMask = 0x00FF0000;
    header.bV5GreenMask = 0x0000FF00;
    header.bV5BlueMask = 0x000000FF;
    header.bV5AlphaMask = 0xFF000000;
    void* bits = nullptr;
    const HDC screen = ::GetDC(nullptr);
    const OwnedBitmap colour(::CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header),
                                                DIB_RGB_COLORS, &bits, nullptr, 0));
    ::ReleaseDC(nullptr, screen);
    if (!colour || bits == nullptr) {
        return nullptr;
    }
    const auto pixels = scaled_bgra(rgba, width, height, size);
    // One copy is enough because rows of 32-bit pixels need no padding. The memory belongs to the
    // DIB section and goes with it.
    std::memcpy(bits, pixels.data(), pixels.size());
    // The alpha channel decides what shows; the mask only has to exist.
    const OwnedBitmap mask(::CreateBitmap(size, size, 1, 1, nullptr));
    if (!mask) {
        return nullptr;
    }
    ICONINFO info{};
    info.fIcon = TRUE;
    info.hbmMask = mask.get();
    info.hbmColor = colour.get();
    return ::CreateIconIndirect(&info);
}

} // namespace shell::win32
