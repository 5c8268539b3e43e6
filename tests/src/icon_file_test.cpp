// The program's icon files: what the icon generator of tools/make_icons writes, lib/ico reads back.
#include "lib/ico/ico.h"
#include "tests/support/result_matchers.h"
#include "tools/make_icons/icon_images.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using test_support::ErrorIs;
using test_support::IsOk;

// A picture in which every pixel differs, with one fully transparent pixel at the top left and
// one half-transparent at the bottom right.
icon_images::Picture sample(std::uint32_t size) {
    icon_images::Picture picture{std::vector<std::uint8_t>(std::size_t{size} * size * 4), size,
                                 size};
    for (std::uint32_t y = 0; y < size; ++y) {
        for (std::uint32_t x = 0; x < size; ++x) {
            std::uint8_t* pixel = &picture.rgba[(std::size_t{y} * size + x) * 4];
            pixel[0] = static_cast<std::uint8_t>(x * 5);
            pixel[1] = static_cast<std::uint8_t>(y * 7);
            pixel[2] = static_cast<std::uint8_t>(x + y);
            pixel[3] = 255;
        }
    }
    picture.rgba[3] = 0;
    picture.rgba[picture.rgba.size() - 1] = 128;
    return picture;
}

TEST(IcoFile, BitmapsComeBackAsTheSamePixelsAndTheDirectoryAsWritten) {
    const std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 1, 2, 3};
    std::vector<icon_images::IconImage> images{{256, png}};
    for (const std::uint32_t size : {48U, 32U, 16U, 5U}) {
        images.push_back({size, icon_images::icon_bitmap(sample(size))});
    }
    const auto file = icon_images::icon_file(images);
    ASSERT_TRUE(file.has_value()) << file.error();

    const auto entries = ico::read_directory(*file);
    ASSERT_THAT(entries, IsOk());
    ASSERT_EQ(entries->size(), images.size());
    EXPECT_EQ((*entries)[0].format, ico::ImageFormat::Png);
    EXPECT_EQ((*entries)[0].width, 256U);
    EXPECT_EQ(std::vector<std::uint8_t>((*entries)[0].data.begin(), (*entries)[0].data.end()), png);
    for (std::size_t index = 1; index < images.size(); ++index) {
        const auto& entry = (*entries)[index];
        const std::uint32_t size = images[index].size;
        SCOPED_TRACE(size);
        EXPECT_EQ(entry.format, ico::ImageFormat::Bitmap);
        EXPECT_EQ(entry.width, size);
        EXPECT_EQ(entry.height, size);
        EXPECT_EQ(entry.colour_count, 0);
        EXPECT_EQ(entry.planes, 1);
        EXPECT_EQ(entry.bits_per_pixel, 32);
        const auto decoded = ico::decode_bitmap(entry.data);
        ASSERT_THAT(decoded, IsOk());
        EXPECT_EQ(decoded->width, size);
        EXPECT_EQ(decoded->height, size);
        EXPECT_EQ(decoded->pixels, sample(size).rgba);
    }
    // A bitmap of 48 pixels a side is 40 bytes of header, 48 × 48 × 4 bytes of colour and 48
    // rows of mask of 8 bytes each (48 bits padded to 64).
    EXPECT_EQ(images[1].bytes.size(), 9640U);
    EXPECT_EQ(images[2].bytes.size(), 4264U);
    EXPECT_EQ(images[3].bytes.size(), 1128U);
}

TEST(IcoFile, TheMaskMakesAPixelTransparentWhateverItsAlpha) {
    auto bitmap = icon_images::icon_bitmap(sample(8));
    // The mask's first row is the picture's bottom row; its first bit is the bottom-left pixel.
    const std::size_t mask_start = 40 + 8 * 8 * 4;
    bitmap[mask_start] |= 0x80;
    const auto decoded = ico::decode_bitmap(bitmap);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->pixels[(7 * 8 + 0) * 4 + 3], 0);
    EXPECT_EQ(decoded->pixels[(7 * 8 + 1) * 4 + 3], 255);
}

TEST(IcoFile, RefusesBrokenFilesWithTheFault) {
    const auto bitmap = icon_images::icon_bitmap(sample(16));
    const auto file = *icon_images::icon_file(std::vector<icon_images::IconImage>{{16, bitmap}});
    struct Case {
        std::string name;
        std::vector<std::uint8_t> bytes;
        std::string message;
    };
    auto cut = [](std::vector<std::uint8_t> bytes, std::size_t size) {
        bytes.resize(size);
        return bytes;
    };
    auto patched = [](std::vector<std::uint8_t> bytes, std::size_t at, std::uint8_t value) {
        bytes[at] = value;
        return bytes;
    };
    const Case cases[] = {
        {"empty", {}, "the file is shorter than an icon directory"},
        {"cursor file", patched(file, 2, 2), "not an icon file"},
        {"no image", {0, 0, 1, 0, 0, 0}, "the icon file holds no image"},
        {"directory cut", cut(file, 12), "the icon directory is cut short"},
        {"image cut", cut(file, file.size() - 1), "image 1 lies outside the file"},
        {"offset past the end", patched(file, 6 + 15, 0x7F), "image 1 lies outside the file"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const auto entries = ico::read_directory(test.bytes);
        ASSERT_THAT(entries, ErrorIs(test.message));
    }

    const Case bitmaps[] = {
        {"no header", cut(bitmap, 39), "the bitmap has no BITMAPINFOHEADER"},
        {"odd height", patched(bitmap, 8, 33), "the bitmap's size is not an icon's"},
        {"too wide", patched(patched(bitmap, 4, 0), 5, 2), "the bitmap's size is not an icon's"},
        {"24 bits", patched(bitmap, 14, 24), "only uncompressed 32-bit bitmaps are read"},
        {"compressed", patched(bitmap, 16, 3), "only uncompressed 32-bit bitmaps are read"},
        {"mask cut", cut(bitmap, bitmap.size() - 1), "the bitmap is cut short"},
    };
    for (const auto& test : bitmaps) {
        SCOPED_TRACE(test.name);
        const auto decoded = ico::decode_bitmap(test.bytes);
        ASSERT_THAT(decoded, ErrorIs(test.message));
    }
}

TEST(IconImages, ScalingAveragesTheAreaAndKeepsOpaqueColour) {
    // Two columns, black and white, averaged into one grey pixel; an opaque red next to a fully
    // transparent blue stays red, half covered.
    const icon_images::Picture grey{{0, 0, 0, 255, 255, 255, 255, 255}, 2, 1};
    EXPECT_EQ(icon_images::scale(grey, 1, 1).rgba, (std::vector<std::uint8_t>{128, 128, 128, 255}));
    const icon_images::Picture red{{255, 0, 0, 255, 0, 0, 255, 0}, 2, 1};
    EXPECT_EQ(icon_images::scale(red, 1, 1).rgba, (std::vector<std::uint8_t>{255, 0, 0, 128}));
    // Scaling to a size that does not divide the source still covers it all.
    const icon_images::Picture flat{std::vector<std::uint8_t>(std::size_t{7} * 7 * 4, 200), 7, 7};
    EXPECT_EQ(icon_images::scale(flat, 3, 3).rgba,
              std::vector<std::uint8_t>(std::size_t{3} * 3 * 4, 200));
}

} // namespace
