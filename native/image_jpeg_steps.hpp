#pragma once
// A picture re-encoded as a small JPEG: decoded once within limits, then
// scaled down and encoded step by step until one result fits a byte limit.

#include <cstdint>
#include <span>
#include <string>
#include <variant>

#include "native/image_png.hpp"

namespace kova_desktop::native {

struct JpegSizeStep {
    int quality = 0;
    std::uint32_t max_side = 0;  // the longer side at most, never enlarged
};

struct SteppedJpeg {
    std::string jpeg;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int quality = 0;
};
struct SteppedJpegTooLarge {};  // even the last step is over the byte limit

using SteppedJpegResult = std::variant<SteppedJpeg, ImageUndecodable, ImageEncodeFailed, SteppedJpegTooLarge>;

// Opaque 8-bit RGB output; transparency is laid over white.
SteppedJpegResult image_to_stepped_jpeg(std::span<const std::uint8_t> image, ImageLimits limits,
                              std::span<const JpegSizeStep> steps, std::size_t max_bytes);

}  // namespace kova_desktop::native
