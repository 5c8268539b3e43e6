#include "src/platform/program_icon.h"

#include <memory>
#include <type_traits>
#include <windows.h>

namespace tarnwick::platform {
namespace {

struct IconOwner {
    void operator()(HICON icon) const { ::DestroyIcon(icon); }
};
struct BitmapOwner {
    void operator()(HBITMAP bitmap) const { ::DeleteObject(bitmap); }
};
using OwnedIcon = std::unique_ptr<std::remove_pointer_t<HICON>, IconOwner>;
using OwnedBitmap = std::unique_ptr<std::remove_pointer_t<HBITMAP>, BitmapOwner>;

// The bitmap's pixels as 32-bit B, G, R, A, rows top to bottom; empty when the system cannot
// give them.
std::vector<std::uint8_t> bitmap_pixels(HBITMAP bitmap, std::uint32_t width, std::uint32_t height) {
    BITMAPINFO format{};
    format.bmiHeader.biSize = sizeof format.bmiHeader;
    format.bmiHeader.biWidth = static_cast<LONG>(width);
    format.bmiHeader.biHeight = -static_cast<LONG>(height); // top row first
    format.bmiHeader.biPlanes = 1;
    format.bmiHeader.biBitCount = 32;
    format.bmiHeader.biCompression = BI_RGB;
    std::vector<std::uint8_t> pixels(std::size_t{width} * height * 4);
    const HDC screen = ::GetDC(nullptr);
    const int rows = ::GetDIBits(screen, bitmap, 0, height, pixels.data(), &format, DIB_RGB_COLORS);
    ::ReleaseDC(nullptr, screen);
    if (rows != static_cast<int>(height)) {
        return {};
    }
    return pixels;
}

} // namespace

IconSize large_icon_size() {
    return {::GetSystemMetrics(SM_CXICON), ::GetSystemMetrics(SM_CYICON)};
}

std::optional<shell::RgbaImage> load_program_icon(std::uint32_t width, std::uint32_t height) {
    if (width == 0 || height == 0 || width > 4096 || height > 4096) {
        return std::nullopt;
    }
    // The system picks the group's image for the size and scales it when the group has none of
    // that size.
    const OwnedIcon icon(static_cast<HICON>(::LoadImageW(
        ::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(program_icon_group_id), IMAGE_ICON,
        static_cast<int>(width), static_cast<int>(height), LR_DEFAULTCOLOR)));
    if (!icon) {
        return std::nullopt;
    }
    ICONINFO info{};
    if (::GetIconInfo(icon.get(), &info) == FALSE) {
        return std::nullopt;
    }
    const OwnedBitmap colour(info.hbmColor);
    const OwnedBitmap mask(info.hbmMask);
    if (!colour || !mask) {
        return std::nullopt; // a monochrome icon: not the program's
    }
    const auto bgra = bitmap_pixels(colour.get(), width, height);
    if (bgra.empty()) {
        return std::nullopt;
    }
    shell::RgbaImage image{std::vector<std::uint8_t>(bgra.size()), width, height};
    bool has_alpha = false;
    for (std::size_t i = 0; i < bgra.size(); i += 4) {
        image.rgba[i] = bgra[i + 2];
        image.rgba[i + 1] = bgra[i + 1];
        image.rgba[i + 2] = bgra[i];
        image.rgba[i + 3] = bgra[i + 3];
        has_alpha = has_alpha || bgra[i + 3] != 0;
    }
    if (!has_alpha) {
        // An image without an alpha channel: the mask says which pixels show (black in the mask)
        // and which are transparent (white).
        const auto masked = bitmap_pixels(mask.get(), width, height);
        if (masked.empty()) {
            return std::nullopt;
        }
        for (std::size_t i = 0; i < masked.size(); i += 4) {
            image.rgba[i + 3] = masked[i] == 0 ? 0xFF : 0x00;
        }
    }
    return image;
}

} // namespace tarnwick::platform
