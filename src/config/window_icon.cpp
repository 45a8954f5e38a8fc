/*
 * Draws the window icon pixel by pixel. A rounded-square test decides whether a pixel is painted
 * at all; if so, its centre is mapped to 32-unit art coordinates, which pick the colour. The
 * finished pixels are kept in a function-local static, and callers receive a view of them.
 */
#include "config/window_icon.hpp"

#include <array>
#include <algorithm>
#include <cmath>

namespace kova_desktop::config {
namespace {

constexpr std::uint32_t kSize = 512;
// The art's box inside the transparent margin.
constexpr double kLeft = 48, kRight = 464, kTop = 48, kBottom = 472;

struct Colour {
    std::uint8_t r, g, b;
};
constexpr Colour kGround{0x07, 0x3e, 0x29};
constexpr Colour kEgg{0x88, 0xc8, 0xe1};
constexpr Colour kBandCoral{0xf3, 0x9a, 0x83};
constexpr Colour kBandGreen{0xa7, 0xc9, 0x9a};

// Clamping finds the nearest point of the inner box that holds the corner centres. Along the
// straight sides the distance stays within the radius (416 * 7 / 32 = 91), so only the corners are
// cut.
bool inside_rounded_square(double x, double y) {
    if (x < kLeft || x >= kRight || y < kTop || y >= kBottom) return false;
    const double radius = (kRight - kLeft) * 7.0 / 32.0;
    double cx = std::clamp(x, kLeft + radius, kRight - radius);
    double cy = std::clamp(y, kTop + radius, kBottom - radius);
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius;
}

// The art in the 32-unit square of the splash picture.
const Colour* art_at(double u, double v) {
    constexpr double top = 4.5, bottom = 27.5, centre = 16.0, half_width = 8.5;
    if (v < top || v > bottom) return &kGround;
    // Two half-ellipses: a taller, narrower top and a rounder bottom.
    constexpr double waist = 17.0;
    // s runs from -1 at the top through 0 at the waist to 1 at the bottom. At v = 10.75 it is
    // -6.25 / 12.5 = -0.5, which gives a half width of about 7.36.
    double s = (v - waist) / (v < waist ? waist - top : bottom - waist);
    double width = half_width * std::sqrt(std::max(0.0, 1.0 - s * s));
    if (std::abs(u - centre) > width) return &kGround;
    if (v >= 15.2 && v <= 18.3) return &kBandCoral;
    if (v >= 21.2 && v <= 23.9) return &kBandGreen;
    return &kEgg;
}

std::array<std::uint8_t, kSize * kSize * 4> draw() {
    // Zeroed pixels have alpha 0, so skipped ones stay transparent.
    std::array<std::uint8_t, kSize * kSize * 4> pixels{};
    for (std::uint32_t y = 0; y < kSize; ++y) {
        for (std::uint32_t x = 0; x < kSize; ++x) {
            double px = x + 0.5, py = y + 0.5;
            if (!inside_rounded_square(px, py)) continue;  // transparent margin
            double u = (px - kLeft) / (kRight - kLeft) * 32.0;
            double v = (py - kTop) / (kBottom - kTop) * 32.0;
            const Colour* colour = art_at(u, v);
            auto* pixel = &pixels[(y * kSize + x) * 4];
            pixel[0] = colour->r;
            pixel[1] = colour->g;
            pixel[2] = colour->b;
            pixel[3] = 0xff;
        }
    }
    return pixels;
}

}  // namespace

WindowIcon default_window_icon() {
    static const std::array<std::uint8_t, kSize * kSize * 4> pixels = draw();
    return WindowIcon{kSize, kSize, std::span<const std::uint8_t>(pixels.data(), pixels.size())};
}

}  // namespace kova_desktop::config
