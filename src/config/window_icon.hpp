#pragma once
// The default icon of the application's windows: the egg of the entry
// page's splash, 512 × 512, 8-bit RGBA, rows from the top.

#include <cstdint>
#include <span>

namespace kova_desktop::config {

struct WindowIcon {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::span<const std::uint8_t> rgba;
};

// Drawn once per process; every caller gets a view of the same pixels.
WindowIcon default_window_icon();

}  // namespace kova_desktop::config
