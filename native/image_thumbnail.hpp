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

// A screenshot's thumbnail, read from the open file (which the caller keeps):
// the PNG scaled to fit box_width × box_height (small images are enlarged),
// each side rounded and at least 1 pixel. Nothing when the file is not a PNG
// of exactly width × height pixels, or when scaling fails.
std::optional<std::string> screenshot_thumbnail(int descriptor, std::uint32_t width, std::uint32_t height,
                                                std::uint32_t box_width, std::uint32_t box_height);

// The size that rule gives.
struct ThumbnailSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};
ThumbnailSize thumbnail_size(std::uint32_t width, std::uint32_t height, std::uint32_t box_width,
                             std::uint32_t box_height);

}  // namespace kova_desktop::native
