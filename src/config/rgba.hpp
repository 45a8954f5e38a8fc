#pragma once
// A colour with 8 bits per channel, alpha last (0xff: opaque).

#include <cstdint>

namespace kova_desktop::config {

struct Rgba {
    std::uint8_t red = 0, green = 0, blue = 0, alpha = 0xff;
    bool operator==(const Rgba&) const = default;
};

}  // namespace kova_desktop::config
