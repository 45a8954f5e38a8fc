#pragma once
// Compact JPEG copies of images: a chat attachment that fits a square box
// and a byte budget, and small previews. Decoding stays within limits, so a
// small file that claims a huge picture is refused before its pixels are.

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <variant>

#include "native/image_png.hpp"

namespace kova_desktop::native {

struct JpegImage {
    std::string jpeg;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

struct JpegOverBudget {};  // still above the budget at the last quality

using JpegConversion = std::variant<JpegImage, ImageUndecodable, ImageEncodeFailed, JpegOverBudget>;

// Which decoders may read the bytes.
enum class ImageFormats { png_jpeg_tiff, jpeg_only };

struct JpegFit {
    ImageFormats formats = ImageFormats::png_jpeg_tiff;
    ImageLimits limits;           // a max_side of 0 means no pixel limit
    std::uint32_t box = 0;        // fitted into box × box, smaller pictures enlarged
    std::size_t max_bytes = 0;    // 0: one encoding at the first quality, no budget
    int qualities[3] = {80, 60, 40};
};

// Fits the picture into the box (aspect ratio kept), drops any alpha, and
// encodes 8-bit RGB JPEG at the first quality; while the result is over the
// budget, halves the picture and tries the next quality.
JpegConversion image_to_jpeg(std::span<const std::uint8_t> image, const JpegFit& fit);

// The size of a width × height picture fitted into box × box: the smaller of
// the two factors, each side rounded to the nearest pixel and at least 1.
std::pair<std::uint32_t, std::uint32_t> fit_into_box(std::uint32_t width, std::uint32_t height, std::uint32_t box);

// Whether the bytes begin like a PNG, a JPEG or a TIFF file.
bool looks_like_png_jpeg_or_tiff(std::span<const std::uint8_t> image);
bool looks_like_jpeg(std::span<const std::uint8_t> image);

}  // namespace kova_desktop::native
