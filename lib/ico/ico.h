#pragma once

// Icon files (.ico) and the images they hold: the directory of images, and the decoding of the
// 32-bit device-independent bitmaps in which icons keep their smaller sizes.
// https://learn.microsoft.com/en-us/previous-versions/ms997538(v=msdn.10)

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace ico {

enum class ImageFormat { Png, Bitmap };

struct Entry {
    // 256 where the directory entry holds 0.
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint8_t colour_count = 0;
    std::uint16_t planes = 0;
    std::uint16_t bits_per_pixel = 0;
    ImageFormat format = ImageFormat::Bitmap;
    // The image's bytes inside the file.
    std::span<const std::uint8_t> data;
};

struct Error {
    std::string message;
    friend bool operator==(const Error&, const Error&) = default;
};

// Reads the directory of an icon file. Every entry's bytes lie inside the file.
std::expected<std::vector<Entry>, Error> read_directory(std::span<const std::uint8_t> file);

struct Rgba {
    std::vector<std::uint8_t> pixels; // rows top to bottom, 8-bit R, G, B, A
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// Decodes an icon bitmap: a BITMAPINFOHEADER of double height, 32 bits a pixel, uncompressed,
// rows bottom to top in B, G, R, A, then the 1-bit mask. A pixel whose mask bit is set is
// transparent whatever its alpha. Other bit depths are refused.
std::expected<Rgba, Error> decode_bitmap(std::span<const std::uint8_t> bitmap);

} // namespace ico
