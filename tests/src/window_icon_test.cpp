#include "rgb_2x1.h"
#include "rgba_3x2.h"
#include "src/window_icon.h"

#include <cstddef>
#include <cstdint>
#include <gtest/gtest.h>
#include <png.h>
#include <span>
#include <string>
#include <vector>

namespace tarnwick {
namespace {

struct Rgba {
    std::uint8_t r, g, b, a;
    friend bool operator==(const Rgba&, const Rgba&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Rgba& p) {
        return out << '(' << int{p.r} << ", " << int{p.g} << ", " << int{p.b} << ", " << int{p.a}
                   << ')';
    }
};

Rgba pixel_at(const WindowIcon& icon, std::uint32_t x, std::uint32_t y) {
    const std::size_t at = (std::size_t{y} * icon.width + x) * 4;
    return {icon.rgba[at], icon.rgba[at + 1], icon.rgba[at + 2], icon.rgba[at + 3]};
}

// Decodes the picture in the source tree independently of the build's generators, so that a
// fault anywhere between the file and the program's constant (decoding, escaping, the order of
// rows or channels) shows up as a difference.
std::vector<std::uint8_t> decode_source_picture(
    const std::string& path = std::string(TARNWICK_SOURCE_DIR) + "/icons/window-icon.png") {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
        ADD_FAILURE() << path << ": " << image.message;
        return {};
    }
    image.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> rgba(std::size_t{image.width} * image.height * 4);
    if (png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr) == 0) {
        ADD_FAILURE() << path << ": " << image.message;
        return {};
    }
    return rgba;
}

// The build decodes the icon with the same tool and embedding as these fixtures, whose pixels
// are written out here by value: each pixel's channels differ from each other and from its
// neighbours', so any exchange of channels, pixels or rows changes the bytes.
TEST(IconDecoding, GivesEachPixelAsRedGreenBlueAlphaInRowOrder) {
    struct Fixture {
        const char* name;
        std::span<const std::uint8_t> decoded;
        std::vector<Rgba> expected;
    };
    const Fixture fixtures[] = {
        {"rgba-3x2.png: 8-bit RGBA, two rows",
         test_data::rgba_3x2(),
         {{255, 0, 0, 255},
          {0, 255, 0, 255},
          {0, 0, 255, 255},
          {16, 32, 48, 64},
          {200, 100, 50, 128},
          {1, 2, 3, 254}}},
        {"rgb-2x1.png: 8-bit RGB without alpha comes out opaque",
         test_data::rgb_2x1(),
         {{1, 2, 3, 255}, {250, 251, 252, 255}}},
    };
    for (const Fixture& fixture : fixtures) {
        SCOPED_TRACE(fixture.name);
        ASSERT_EQ(fixture.decoded.size(), fixture.expected.size() * 4);
        for (std::size_t index = 0; index < fixture.expected.size(); ++index) {
            const std::span<const std::uint8_t> p = fixture.decoded.subspan(index * 4, 4);
            EXPECT_EQ((Rgba{p[0], p[1], p[2], p[3]}), fixture.expected[index]) << "pixel " << index;
        }
    }
}

TEST(WindowIcon, Is512By512PixelsOfOpaqueRgba) {
    const WindowIcon& icon = window_icon();
    EXPECT_EQ(icon.width, 512u);
    EXPECT_EQ(icon.height, 512u);
    ASSERT_EQ(icon.rgba.size(), 1'048'576u);

    std::size_t translucent = 0;
    for (std::size_t at = 3; at < icon.rgba.size(); at += 4) {
        if (icon.rgba[at] != 255) {
            if (translucent == 0) {
                ADD_FAILURE() << "pixel " << at / 4 << " has alpha " << int{icon.rgba[at]};
            }
            ++translucent;
        }
    }
    EXPECT_EQ(translucent, 0u);
}

TEST(WindowIcon, HoldsThePixelsOfThePictureInTheSourceTree) {
    const WindowIcon& icon = window_icon();
    const std::vector<std::uint8_t> decoded = decode_source_picture();
    ASSERT_EQ(decoded.size(), icon.rgba.size());
    for (std::size_t at = 0; at < decoded.size(); ++at) {
        ASSERT_EQ(icon.rgba[at], decoded[at]) << "at byte " << at << ", pixel " << at / 4;
    }
}

TEST(WindowIcon, ItsCopyIsTheIconThemesOpaque256By256Picture) {
    const WindowIcon& copy = window_icon_copy();
    EXPECT_EQ(copy.width, 256u);
    EXPECT_EQ(copy.height, 256u);
    const std::vector<std::uint8_t> decoded =
        decode_source_picture(std::string(TARNWICK_ICON_THEME_DIR) + "/icon-256.png");
    ASSERT_EQ(decoded.size(), copy.rgba.size());
    for (std::size_t at = 0; at < decoded.size(); ++at) {
        ASSERT_EQ(copy.rgba[at], decoded[at]) << "at byte " << at << ", pixel " << at / 4;
        if (at % 4 == 3) {
            ASSERT_EQ(copy.rgba[at], 255) << "pixel " << at / 4 << " is not opaque";
        }
    }
    EXPECT_EQ(pixel_at(copy, 0, 0), (Rgba{20, 2, 25, 255}));
    EXPECT_EQ(pixel_at(copy, 255, 255), (Rgba{20, 2, 25, 255}));
}

TEST(WindowIcon, CornersShowTheGroundColour) {
    const WindowIcon& icon = window_icon();
    const Rgba ground{20, 2, 25, 255};
    struct Corner {
        const char* name;
        std::uint32_t x, y;
    };
    const Corner corners[] = {
        {"top left", 0, 0},
        {"top right", 511, 0},
        {"bottom left", 0, 511},
        {"bottom right", 511, 511},
    };
    for (const auto& corner : corners) {
        SCOPED_TRACE(corner.name);
        EXPECT_EQ(pixel_at(icon, corner.x, corner.y), ground);
    }
}

// The artwork is drawn in cyan and magenta lines: a picture that lost either colour (a swapped
// channel, a blank or wrong picture) fails here.
TEST(WindowIcon, ArtworkHasBrightCyanAndMagentaLines) {
    const WindowIcon& icon = window_icon();
    std::size_t cyan = 0;
    std::size_t magenta = 0;
    for (std::uint32_t y = 0; y < icon.height; ++y) {
        for (std::uint32_t x = 0; x < icon.width; ++x) {
            const Rgba p = pixel_at(icon, x, y);
            if (p.g >= 160 && p.b >= 160 && p.r * 2 < p.g) {
                ++cyan;
            }
            if (p.r >= 160 && p.b >= 120 && p.g * 2 < p.r) {
                ++magenta;
            }
        }
    }
    // Each colour draws lines several pixels wide along hundreds of pixels of curves.
    EXPECT_GE(cyan, 5'000u);
    EXPECT_GE(magenta, 5'000u);
}

} // namespace
} // namespace tarnwick
