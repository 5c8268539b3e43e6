/*
 * Checks which edge or corner of an area a point falls on, and how many pixels wide the border is
 * at a given scale factor. The first test fixes the border at 6 pixels. The second takes the width
 * from resize_border_pixels and finally feeds it into resize_edge_at, so the two are also checked
 * together.
 */
#include "shell/core/resize_border.h"

#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <string>

namespace shell {
namespace {

TEST(ResizeEdge, EdgesAndCornersOfTheBorder) {
    // A 200 × 100 area with a 6-pixel border; corners reach 12 pixels along each edge.
    struct Case {
        double x;
        double y;
        std::optional<ResizeEdge> expected;
    };
    // The far side starts at the length minus the border: 200 - 6 = 194 is East, 193 is nothing.
    // Corners do the same with 12, so (196, 88) is SouthEast because 88 = 100 - 12. A point
    // outside, such as x = -3, still counts for the edge it passed.
    const Case cases[] = {
        {100, 50, std::nullopt},          {6, 50, std::nullopt},
        {193, 50, std::nullopt},          {100, 6, std::nullopt},
        {100, 93, std::nullopt},          {0, 50, ResizeEdge::West},
        {5.9, 50, ResizeEdge::West},      {199, 50, ResizeEdge::East},
        {194, 50, ResizeEdge::East},      {100, 0, ResizeEdge::North},
        {100, 99, ResizeEdge::South},     {0, 0, ResizeEdge::NorthWest},
        {11, 2, ResizeEdge::NorthWest},   {2, 11, ResizeEdge::NorthWest},
        {12, 2, ResizeEdge::North},       {2, 12, ResizeEdge::West},
        {199, 0, ResizeEdge::NorthEast},  {189, 3, ResizeEdge::NorthEast},
        {0, 99, ResizeEdge::SouthWest},   {199, 99, ResizeEdge::SouthEast},
        {196, 88, ResizeEdge::SouthEast}, {-3, 50, ResizeEdge::West},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(std::to_string(test.x) + ", " + std::to_string(test.y));
        EXPECT_EQ(resize_edge_at(test.x, test.y, 200, 100, 6), test.expected);
    }
}

TEST(ResizeEdge, TheBorderOfTheOneWidthAtEveryScale) {
    struct Case {
        double scale_factor;
        int pixels;
    };
    // The width is 4 pixels times the scale, so 1.25 gives 5. Infinity falls back to 1 just as NaN
    // does.
    const Case cases[] = {
        {1, 4},
        {1.25, 5},
        {1.5, 6},
        {2, 8},
        {3, 12},
        // However small the scale, the border can still be hit.
        {0.1, 1},
        {0, 1},
        {-2, 1},
        {std::numeric_limits<double>::quiet_NaN(), 1},
        {std::numeric_limits<double>::infinity(), 1},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.scale_factor);
        EXPECT_EQ(resize_border_pixels(test.scale_factor), test.pixels);
    }
    // At 150 % a point 5 device pixels in from the left is on the border, 6 in is not.
    const double border = resize_border_pixels(1.5);
    EXPECT_EQ(resize_edge_at(5, 500, 1200, 900, border), ResizeEdge::West);
    EXPECT_EQ(resize_edge_at(6, 500, 1200, 900, border), std::nullopt);
}

} // namespace
} // namespace shell
