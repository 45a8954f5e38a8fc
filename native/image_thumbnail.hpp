#pragma once
// PNG previews of images from other applications.

#include <cstdint>
#include <filesystem>
#include <span>

namespace kova_desktop::native {

// Writes a PNG of the image scaled down to fit within max_side × max_side
// pixels, the aspect ratio kept. False when the bytes do not decode or the
// file cannot be written.
bool write_png_thumbnail(std::span<const std::uint8_t> image, const std::filesystem::path& destination, int max_side);

}  // namespace kova_desktop::native
