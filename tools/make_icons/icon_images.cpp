/*
 * Turns RGBA pixels into the bytes of a Windows icon. A picture is first resampled to an icon
 * size, then laid out as a bitmap with its mask, and the finished images are joined behind a
 * directory that says where each one starts. The functions share no state: each builds and returns
 * a new buffer, and the byte writers append to the buffer they are given, so the order of the
 * calls is the layout of the file.
 */
#include "tools/make_icons/icon_images.h"

#include <algorithm>
#include <cmath>

namespace icon_images {
namespace {

// Appends the low 16 bits, low byte first, whatever the byte order of the host; higher bits are
// dropped.
void put_u16(std::vector<std::uint8_t>& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

// The low half goes first, so 0x01020304 is stored as 04 03 02 01.
void put_u32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    put_u16(out, value & 0xFFFF);
    put_u16(out, value >> 16);
}

// Bytes in one bitmap row, rounded up to a multiple of four: 48 pixels at 1 bit give (48 + 31) /
// 32 = 2 words, hence 8 bytes rather than 6.
std::size_t row_stride(std::uint32_t width, std::uint32_t bits_per_pixel) {
    return ((std::size_t{width} * bits_per_pixel + 31) / 32) * 4;
}

} // namespace

Picture scale(const Picture& source, std::uint32_t width, std::uint32_t height) {
    Picture out{std::vector<std::uint8_t>(std::size_t{width} * height * 4), width, height};
    const double step_x = static_cast<double>(source.width) / width;
    const double step_y = static_cast<double>(source.height) / height;
    for (std::uint32_t y = 0; y < height; ++y) {
        const double top = y * step_y;
        const double bottom = top + step_y;
        for (std::uint32_t x = 0; x < width; ++x) {
            const double left = x * step_x;
            const double right = left + step_x;
            double sum[4] = {0, 0, 0, 0};
            // Starts at the source row holding the top edge. The check against the height keeps
            // the index inside the picture should rounding push the bottom edge past the last row.
            for (auto sy = static_cast<std::uint32_t>(top);
                 sy < source.height && static_cast<double>(sy) < bottom; ++sy) {
                // The part of this source row inside the output pixel, from 0 to 1. Scaling 256 to
                // 48 has a step of 5.33, so output row 1 spans 5.33 to 10.67: row 5 counts 0.67,
                // rows 6 to 9 count 1 and row 10 counts 0.67.
                const double cover_y = std::min<double>(sy + 1, bottom) - std::max<double>(sy, top);
                for (auto sx = static_cast<std::uint32_t>(left);
                     sx < source.width && static_cast<double>(sx) < right; ++sx) {
                    const double cover =
                        cover_y * (std::min<double>(sx + 1, right) - std::max<double>(sx, left));
                    const std::uint8_t* pixel =
                        &source.rgba[(std::size_t{sy} * source.width + sx) * 4];
                    const double alpha = pixel[3] * cover;
                    sum[0] += pixel[0] * alpha;
                    sum[1] += pixel[1] * alpha;
                    sum[2] += pixel[2] * alpha;
                    sum[3] += alpha;
                }
            }
            std::uint8_t* target = &out.rgba[(std::size_t{y} * width + x) * 4];
            // Colour is divided by the summed alpha, but alpha by the whole area. Half opaque red
            // and half transparent thus stays red 255 with alpha 128, instead of darkening. With
            // no alpha at all the colour is set to 0, which avoids dividing by zero.
            const double area = step_x * step_y;
            for (int channel = 0; channel < 3; ++channel) {
                target[channel] = sum[3] > 0 ? static_cast<std::uint8_t>(std::lround(
                                                   std::clamp(sum[channel] / sum[3], 0.0, 255.0)))
                                             : 0;
            }
            target[3] =
                static_cast<std::uint8_t>(std::lround(std::clamp(sum[3] / area, 0.0, 255.0)));
        }
    }
    return out;
}

std::vector<std::uint8_t> icon_bitmap(const Picture& picture) {
    // At 32 bits a row is already a multiple of four bytes, so the pixel loop below adds no
    // padding; only the mask rows need it.
    const std::size_t colour_stride = row_stride(picture.width, 32);
    const std::size_t mask_stride = row_stride(picture.width, 1);
    const auto colour_size = static_cast<std::uint32_t>(colour_stride * picture.height);
    const auto mask_size = static_cast<std::uint32_t>(mask_stride * picture.height);
    std::vector<std::uint8_t> out;
    out.reserve(40 + colour_size + mask_size);
    // BITMAPINFOHEADER.
    put_u32(out, 40);                 // biSize
    put_u32(out, picture.width);      // biWidth
    put_u32(out, picture.height * 2); // biHeight: the colour image and the mask
    put_u16(out, 1);                  // biPlanes
    put_u16(out, 32);                 // biBitCount
    put_u32(out, 0);                  // biCompression: BI_RGB
    put_u32(out, colour_size + mask_size);
    put_u32(out, 0); // biXPelsPerMeter
    put_u32(out, 0); // biYPelsPerMeter
    put_u32(out, 0); // biClrUsed
    put_u32(out, 0); // biClrImportant
    // The test comes before the decrement, so the unsigned counter runs from height - 1 down to 0
    // and stops there.
    for (std::uint32_t row = picture.height; row-- > 0;) {
        for (std::uint32_t column = 0; column < picture.width; ++column) {
            const std::uint8_t* pixel =
                &picture.rgba[(std::size_t{row} * picture.width + column) * 4];
            out.insert(out.end(), {pixel[2], pixel[1], pixel[0], pixel[3]});
        }
    }
    for (std::uint32_t row = picture.height; row-- > 0;) {
        // Starts zeroed at the full stride, so opaque pixels and the padding bytes stay 0.
        std::vector<std::uint8_t> mask_row(mask_stride, 0);
        for (std::uint32_t column = 0; column < picture.width; ++column) {
            if (picture.rgba[(std::size_t{row} * picture.width + column) * 4 + 3] == 0) {
                // The leftmost pixel is the highest bit: column 10 sets 0x20 in byte 1.
                mask_row[column / 8] |= static_cast<std::uint8_t>(0x80U >> (column % 8));
            }
        }
        out.insert(out.end(), mask_row.begin(), mask_row.end());
    }
    return out;
}

std::expected<std::vector<std::uint8_t>, std::string> icon_file(std::span<const IconImage> images) {
    // The count is stored in 16 bits, which sets the upper limit.
    if (images.empty() || images.size() > 0xFFFF) {
        return std::unexpected("an icon file holds 1 to 65535 images");
    }
    std::vector<std::uint8_t> out;
    put_u16(out, 0); // reserved
    put_u16(out, 1); // type: icon
    put_u16(out, static_cast<std::uint32_t>(images.size()));
    // Image data begins after the 6-byte header and one 16-byte entry per image: at 70 for four
    // images.
    std::size_t offset = 6 + images.size() * 16;
    for (const auto& image : images) {
        if (image.size == 0 || image.size > 256) {
            return std::unexpected("an icon image is 1 to 256 pixels a side, not " +
                                   std::to_string(image.size));
        }
        // One byte cannot hold 256.
        const auto side = static_cast<std::uint8_t>(image.size == 256 ? 0 : image.size);
        out.insert(out.end(), {side, side, 0, 0}); // width, height, colour count, reserved
        put_u16(out, 1);                           // planes
        put_u16(out, 32);                          // bits a pixel
        put_u32(out, static_cast<std::uint32_t>(image.bytes.size()));
        put_u32(out, static_cast<std::uint32_t>(offset));
        offset += image.bytes.size();
    }
    // Must follow the order of the entries, since their offsets were added up in that order.
    for (const auto& image : images) {
        out.insert(out.end(), image.bytes.begin(), image.bytes.end());
    }
    return out;
}

} // namespace icon_images
