#include "shell/core/icon.h"
#include "tests/support/result_matchers.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace shell {
namespace {

using test_support::IsOk;

struct Size {
    std::uint32_t width;
    std::uint32_t height;
};

// Pixels that live as long as the test program, as an icon's must.
std::span<const std::uint8_t> pixels(Size size) {
    static std::vector<std::vector<std::uint8_t>> kept;
    kept.emplace_back(std::size_t{size.width} * size.height * 4, std::uint8_t{0x7f});
    return kept.back();
}

TEST(PickPicture, HandsTheSystemTheSmallestPictureAtLeastAsLargeAsItShowsElseTheIcon) {
    struct Case {
        Size icon;
        std::optional<Size> copy;
        std::uint32_t wanted;
        Size picked;
    };
    const Case cases[] = {
        // The program's own icon: 512 × 512 with a 256 × 256 copy.
        {{512, 512}, Size{256, 256}, 256, {256, 256}}, // the largest a GDK icon property holds
        {{512, 512}, Size{256, 256}, 48, {256, 256}},  // a Windows large icon at 150 %
        {{512, 512}, Size{256, 256}, 16, {256, 256}},
        {{512, 512}, Size{256, 256}, 257, {512, 512}},  // the copy is too small to scale down
        {{512, 512}, Size{256, 256}, 1024, {512, 512}}, // nothing is large enough: the larger
        {{512, 512}, Size{128, 128}, 256, {512, 512}},
        {{512, 512}, Size{128, 128}, 100, {128, 128}},
        {{200, 200}, std::nullopt, 256, {200, 200}},
        {{300, 300}, std::nullopt, 256, {300, 300}},
        // Both sides count: a wide copy too short for the size is passed over.
        {{512, 256}, Size{256, 128}, 200, {512, 256}},
        {{512, 256}, Size{256, 128}, 128, {256, 128}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(std::to_string(test.icon.width) + " × " + std::to_string(test.icon.height) +
                     " for " + std::to_string(test.wanted));
        auto icon = Icon::from_static_rgba(pixels(test.icon), test.icon.width, test.icon.height);
        ASSERT_THAT(icon, IsOk());
        if (test.copy) {
            ASSERT_THAT(
                icon->set_smaller_copy(pixels(*test.copy), test.copy->width, test.copy->height),
                IsOk());
        }
        const Icon picked = pick_picture(*icon, test.wanted);
        EXPECT_EQ(picked.width(), test.picked.width);
        EXPECT_EQ(picked.height(), test.picked.height);
        // The picture handed over is one of the icon's own, never a copy of its pixels.
        const auto expected =
            test.picked.width == test.icon.width ? icon->rgba() : icon->smaller_copy()->rgba();
        EXPECT_EQ(picked.rgba().data(), expected.data());
    }
}

} // namespace
} // namespace shell
