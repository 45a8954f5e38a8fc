#pragma once
// PNG previews of images from other applications.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace kova_desktop::native {

// A PNG of the image scaled down to fit within max_side × max_side pixels,
// the aspect ratio kept; nothing when the bytes do not decode.
std::optional<std::string> png_thumbnail(std::span<const std::uint8_t> image, int max_side);

}  // namespace kova_desktop::native
