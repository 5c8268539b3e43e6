/*
 * Rounds a scaled border to whole pixels, and sorts a point into a corner, a side or neither by
 * bands along the window's edges.
 */
#include "shell/core/resize_border.h"

#include <algorithm>
#include <cmath>

namespace shell {

int resize_border_pixels(double scale_factor) {
    const double pixels = std::isfinite(scale_factor) ? resize_border_width * scale_factor : 1;
    // The cap comes before lround so that a huge finite factor still fits an int; a factor of 0.1
    // gives 0.4, rounds to 0 and is raised to 1.
    return std::max(1, static_cast<int>(std::lround(std::min(pixels, 1024.0))));
}

std::optional<ResizeEdge> resize_edge_at(double x, double y, double width, double height,
                                         double border) {
    const bool west = x < border;
    const bool east = x >= width - border;
    const bool north = y < border;
    const bool south = y >= height - border;
    const double corner = 2.0 * border;
    const bool near_west = x < corner;
    const bool near_east = x >= width - corner;
    const bool near_north = y < corner;
    const bool near_south = y >= height - corner;
    // Corners go before sides, whose tests also hold there: with border 4 in a large window, (7,
    // 2) is NorthWest but (8, 2) is North.
    if ((north && near_west) || (west && near_north)) {
        return ResizeEdge::NorthWest;
    }
    if ((north && near_east) || (east && near_north)) {
        return ResizeEdge::NorthEast;
    }
    if ((south && near_west) || (west && near_south)) {
        return ResizeEdge::SouthWest;
    }
    if ((south && near_east) || (east && near_south)) {
        return ResizeEdge::SouthEast;
    }
    if (north) {
        return ResizeEdge::North;
    }
    if (south) {
        return ResizeEdge::South;
    }
    if (west) {
        return ResizeEdge::West;
    }
    if (east) {
        return ResizeEdge::East;
    }
    return std::nullopt;
}

} // namespace shell
