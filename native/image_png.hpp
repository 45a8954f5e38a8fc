#pragma once
// Images from other applications re-encoded as PNG, decoded within limits
// so that a small compressed file cannot claim gigabytes.

#include <cstdint>
#include <span>
#include <string>
#include <variant>

namespace kova_desktop::native {

struct PngImage {
    std::string png;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

struct ImageLimits {
    std::uint32_t max_side = 0;      // pixels, for the width and the height
    std::uint64_t max_memory = 0;    // bytes of the decoded pixels
};

struct ImageUndecodable {};          // not an image, or beyond the limits
struct ImageEncodeFailed {
    std::string detail;              // the image library's description
};

using PngConversion = std::variant<PngImage, ImageUndecodable, ImageEncodeFailed>;

// Guesses the format from the bytes (PNG, TIFF, JPEG, …), decodes and
// encodes the image as PNG.
PngConversion image_to_png(std::span<const std::uint8_t> image, ImageLimits limits);

}  // namespace kova_desktop::native
