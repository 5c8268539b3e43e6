#pragma once

// The pictures of the program's icon made from its artwork: smaller sizes by area averaging,
// and the icon file (.ico) of the Windows icon group.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace icon_images {

struct Picture {
    std::vector<std::uint8_t> rgba; // rows top to bottom, 8-bit R, G, B, A
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// Scales the picture to the size; every output pixel is the average of the source area it
// covers, weighted by alpha so that transparent pixels lend no colour.
Picture scale(const Picture& source, std::uint32_t width, std::uint32_t height);

// The bitmap of an icon image: BITMAPINFOHEADER with double height, 32 bits a pixel, rows
// bottom to top in B, G, R, A, then the 1-bit mask (set where the pixel is fully transparent).
std::vector<std::uint8_t> icon_bitmap(const Picture& picture);

struct IconImage {
    std::uint32_t size;              // width and height; 256 is written as 0
    std::vector<std::uint8_t> bytes; // a PNG file or an icon bitmap
};

// The icon file holding the images in the given order, each entry with colour count 0, one
// plane and 32 bits a pixel.
std::expected<std::vector<std::uint8_t>, std::string> icon_file(std::span<const IconImage> images);

} // namespace icon_images
