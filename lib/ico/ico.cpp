#include "lib/ico/ico.h"

#include <algorithm>

namespace ico {
namespace {

std::uint16_t read_u16(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

std::uint32_t read_u32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at]) |
           (static_cast<std::uint32_t>(bytes[at + 1]) << 8) |
           (static_cast<std::uint32_t>(bytes[at + 2]) << 16) |
           (static_cast<std::uint32_t>(bytes[at + 3]) << 24);
}

std::unexpected<Error> fail(std::string message) {
    return std::unexpected(Error{std::move(message)});
}

constexpr std::size_t directory_header_size = 6;
constexpr std::size_t directory_entry_size = 16;
constexpr std::size_t bitmap_header_size = 40;
constexpr std::uint8_t png_signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Rows of a bitmap are padded to whole 32-bit words.
std::size_t row_stride(std::uint32_t width, std::uint32_t bits_per_pixel) {
    return ((std::size_t{width} * bits_per_pixel + 31) / 32) * 4;
}

} // namespace

std::expected<std::vector<Entry>, Error> read_directory(std::span<const std::uint8_t> file) {
    // ICONDIR: reserved 0, type 1 (icon), then the number of images.
    if (file.size() < directory_header_size) {
        return fail("the file is shorter than an icon directory");
    }
    if (read_u16(file, 0) != 0 || read_u16(file, 2) != 1) {
        return fail("not an icon file");
    }
    const std::size_t count = read_u16(file, 4);
    if (count == 0) {
        return fail("the icon file holds no image");
    }
    if (file.size() < directory_header_size + count * directory_entry_size) {
        return fail("the icon directory is cut short");
    }
    std::vector<Entry> entries;
    entries.reserve(count);
    for (std::size_t index = 0; index < count; ++index) {
        // ICONDIRENTRY: width, height, colour count, reserved, planes, bits a pixel, size, offset.
        const std::size_t at = directory_header_size + index * directory_entry_size;
        Entry entry;
        entry.width = file[at] == 0 ? 256 : file[at];
        entry.height = file[at + 1] == 0 ? 256 : file[at + 1];
        entry.colour_count = file[at + 2];
        entry.planes = read_u16(file, at + 4);
        entry.bits_per_pixel = read_u16(file, at + 6);
        const std::size_t size = read_u32(file, at + 8);
        const std::size_t offset = read_u32(file, at + 12);
        if (offset > file.size() || size > file.size() - offset) {
            return fail("image " + std::to_string(index + 1) + " lies outside the file");
        }
        entry.data = file.subspan(offset, size);
        const bool png =
            entry.data.size() >= sizeof png_signature &&
            std::equal(std::begin(png_signature), std::end(png_signature), entry.data.begin());
        entry.format = png ? ImageFormat::Png : ImageFormat::Bitmap;
        entries.push_back(entry);
    }
    return entries;
}

std::expected<Rgba, Error> decode_bitmap(std::span<const std::uint8_t> bitmap) {
    if (bitmap.size() < bitmap_header_size || read_u32(bitmap, 0) != bitmap_header_size) {
        return fail("the bitmap has no BITMAPINFOHEADER");
    }
    const auto width = static_cast<std::int32_t>(read_u32(bitmap, 4));
    const auto double_height = static_cast<std::int32_t>(read_u32(bitmap, 8));
    const std::uint16_t bits_per_pixel = read_u16(bitmap, 14);
    const std::uint32_t compression = read_u32(bitmap, 16);
    // Icons are at most 256 pixels a side; the colour image and the mask share the height.
    if (width <= 0 || width > 256 || double_height <= 0 || double_height > 512 ||
        double_height % 2 != 0) {
        return fail("the bitmap's size is not an icon's");
    }
    if (bits_per_pixel != 32 || compression != 0) {
        return fail("only uncompressed 32-bit bitmaps are read");
    }
    Rgba image;
    image.width = static_cast<std::uint32_t>(width);
    image.height = static_cast<std::uint32_t>(double_height / 2);
    const std::size_t colour_stride = row_stride(image.width, 32);
    const std::size_t mask_stride = row_stride(image.width, 1);
    const std::size_t colour_size = colour_stride * image.height;
    if (bitmap.size() - bitmap_header_size < colour_size + mask_stride * image.height) {
        return fail("the bitmap is cut short");
    }
    const auto colour = bitmap.subspan(bitmap_header_size, colour_size);
    const auto mask = bitmap.subspan(bitmap_header_size + colour_size);
    image.pixels.resize(std::size_t{image.width} * image.height * 4);
    for (std::uint32_t row = 0; row < image.height; ++row) {
        // Bitmap rows run from the bottom of the picture up.
        const std::size_t source_row = image.height - 1 - row;
        for (std::uint32_t column = 0; column < image.width; ++column) {
            const auto pixel =
                colour.subspan(source_row * colour_stride + std::size_t{column} * 4, 4);
            const bool masked =
                (mask[source_row * mask_stride + column / 8] >> (7 - column % 8) & 1) != 0;
            std::uint8_t* out = &image.pixels[(std::size_t{row} * image.width + column) * 4];
            out[0] = pixel[2];
            out[1] = pixel[1];
            out[2] = pixel[0];
            out[3] = masked ? 0 : pixel[3];
        }
    }
    return image;
}

} // namespace ico
