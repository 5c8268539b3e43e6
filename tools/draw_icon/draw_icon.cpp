// Draws the window icon's artwork: an eye in glowing cyan and magenta lines, with concentric
// rings around the pupil, on a near-black purple ground, and writes it as an 8-bit RGBA PNG.
//
// The picture is kept in git (icons/window-icon.png); this program is kept so that the artwork
// can be redrawn, and the build never runs it. Usage: draw_icon <output.png>
//
// Every line is a distance field: for each pixel, the distance to the nearest point of a curve
// decides how much of the line's colour covers it. A one-pixel ramp at the line's edge gives the
// anti-aliasing, and an exponential tail gives the glow. The tails are short enough that the
// corners keep the exact ground colour.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <png.h>
#include <string>
#include <vector>

namespace {

constexpr int size = 512;
constexpr double centre = size / 2.0;

struct Colour {
    double r, g, b;
};

constexpr Colour ground{20.0 / 255.0, 2.0 / 255.0, 25.0 / 255.0};
constexpr Colour cyan{0.05, 0.92, 1.0};
constexpr Colour magenta{1.0, 0.16, 0.78};
constexpr Colour white{1.0, 1.0, 1.0};

Colour mix(Colour from, Colour to, double amount) {
    return {from.r + (to.r - from.r) * amount, from.g + (to.g - from.g) * amount,
            from.b + (to.b - from.b) * amount};
}

// An arc of the circle through both eye corners and an apex above or below the eye's centre.
// The eye's lids are two such arcs, mirrored about the horizontal axis.
struct LidArc {
    double half_width; // distance from the eye's centre to each corner
    double apex;       // signed vertical offset of the arc's middle from the eye's centre

    double distance(double x, double y) const {
        const double sag = std::abs(apex);
        const double radius = (half_width * half_width + sag * sag) / (2.0 * sag);
        // The circle's centre lies on the far side of the eye, so the arc bulges outward.
        const double circle_y = apex > 0 ? apex - radius : apex + radius;
        const double from_circle = std::hypot(x, y - circle_y);
        if (from_circle > 0.0) {
            // The nearest point of the whole circle lies on the ray from its centre through the
            // pixel; it belongs to the arc when it is between the corners on the apex's side.
            const double nearest_x = x * radius / from_circle;
            const double nearest_y = circle_y + (y - circle_y) * radius / from_circle;
            const bool apex_side = (nearest_y < 0) == (apex < 0);
            if (std::abs(nearest_x) <= half_width && apex_side) {
                return std::abs(from_circle - radius);
            }
        }
        // Otherwise the nearest point of the arc is one of its ends, the eye's corners.
        return std::hypot(std::abs(x) - half_width, y);
    }
};

struct Ring {
    double radius;
    double distance(double x, double y) const { return std::abs(std::hypot(x, y) - radius); }
};

// One glowing line: its colour, the half-width of its solid core and the reach of its glow.
struct Stroke {
    Colour colour;
    double half_width;
    double glow_reach;
    double glow_strength;
};

// Lays one stroke over the pixel, given the pixel's distance to the stroke's curve.
Colour apply_stroke(Colour pixel, const Stroke& stroke, double distance) {
    const double outside = std::max(distance - stroke.half_width, 0.0);
    const double glow = stroke.glow_strength * std::exp(-outside / stroke.glow_reach);
    // Light adds up, as it does for real neon tubes: where strokes cross the colour gets hotter.
    pixel.r += stroke.colour.r * glow;
    pixel.g += stroke.colour.g * glow;
    pixel.b += stroke.colour.b * glow;

    const double coverage = std::clamp(stroke.half_width + 0.5 - distance, 0.0, 1.0);
    if (coverage > 0.0) {
        // The middle of the tube burns nearly white; its rim keeps the stroke's colour.
        const double depth = std::clamp(1.0 - distance / stroke.half_width, 0.0, 1.0);
        const Colour core = mix(stroke.colour, white, 0.55 * depth * depth);
        pixel = mix(pixel, core, coverage);
    }
    return pixel;
}

std::uint8_t to_byte(double channel) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(channel, 0.0, 1.0) * 255.0));
}

Colour shade(double px, double py) {
    const double x = px - centre;
    const double y = py - centre;
    Colour pixel = ground;

    const LidArc upper_lid{220.0, -140.0};
    const LidArc lower_lid{220.0, 140.0};
    pixel = apply_stroke(pixel, {cyan, 9.0, 16.0, 0.55}, upper_lid.distance(x, y));
    pixel = apply_stroke(pixel, {magenta, 9.0, 16.0, 0.55}, lower_lid.distance(x, y));

    // The iris: rings of alternating colour, thinner towards the pupil.
    const std::array rings{
        std::pair{Ring{104.0}, Stroke{magenta, 8.0, 12.0, 0.45}},
        std::pair{Ring{79.0}, Stroke{cyan, 6.0, 10.0, 0.40}},
        std::pair{Ring{58.0}, Stroke{magenta, 4.5, 8.0, 0.35}},
        std::pair{Ring{36.0}, Stroke{cyan, 6.0, 10.0, 0.50}},
    };
    for (const auto& [ring, stroke] : rings) {
        pixel = apply_stroke(pixel, stroke, ring.distance(x, y));
    }

    // A highlight on the pupil, up and to the left, as a light source above the viewer would
    // give. It is a filled disc: its distance is zero inside.
    const double highlight = std::max(std::hypot(x + 12.0, y + 12.0) - 7.0, 0.0);
    pixel = apply_stroke(pixel, {white, 1.0, 4.0, 0.35}, highlight);
    return pixel;
}

std::vector<std::uint8_t> draw() {
    std::vector<std::uint8_t> rgba;
    rgba.reserve(std::size_t{size} * size * 4);
    for (int row = 0; row < size; ++row) {
        for (int column = 0; column < size; ++column) {
            // Pixel centres sit half a pixel in from the pixel's corner.
            const Colour pixel = shade(column + 0.5, row + 0.5);
            rgba.push_back(to_byte(pixel.r));
            rgba.push_back(to_byte(pixel.g));
            rgba.push_back(to_byte(pixel.b));
            rgba.push_back(255);
        }
    }
    return rgba;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: draw_icon <output.png>\n", stderr);
        return 2;
    }
    const std::string output = argv[1];
    const std::vector<std::uint8_t> rgba = draw();

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = size;
    image.height = size;
    image.format = PNG_FORMAT_RGBA;
    // On success and on failure alike the write releases everything it allocated.
    if (png_image_write_to_file(&image, output.c_str(), 0, rgba.data(), 0, nullptr) == 0) {
        std::fprintf(stderr, "draw_icon: cannot write %s: %s\n", output.c_str(), image.message);
        return 1;
    }
    return 0;
}
