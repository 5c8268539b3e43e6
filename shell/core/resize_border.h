#pragma once

// The invisible border along the edges of a frameless window in which a press resizes the
// window. Which edge a point is on is decided here for every backend; each backend maps the
// edge to its windowing system's own name for it.

#include <optional>

namespace shell {

// How thick the border is, in logical pixels. Thin, because it lies over the page's own
// edge (or takes its room from the page): a page's scroll bar and the buttons in the corners of
// its title bar stay within reach.
inline constexpr double resize_border_width = 4;

enum class ResizeEdge {
    NorthWest,
    North,
    NorthEast,
    West,
    East,
    SouthWest,
    South,
    SouthEast,
};

// The border's thickness in the pixels of a display of the scale factor (device pixels per
// logical pixel), in whole pixels and at least one.
int resize_border_pixels(double scale_factor);

// The edge or corner under the point (relative to the top left corner of the window's area of
// the size given, in the same pixels as the border) when it lies within border pixels of an
// edge; nullopt elsewhere. A corner reaches 2 × border pixels along each of its edges, so that
// it can be hit without pixel precision.
std::optional<ResizeEdge> resize_edge_at(double x, double y, double width, double height,
                                         double border);

} // namespace shell
