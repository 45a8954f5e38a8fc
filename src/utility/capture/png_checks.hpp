#pragma once
// The checks a screenshot's PNG passes before anything else reads it: the
// header within a decoder memory limit, the size limits of the editor, and,
// where the pixels are handed on, a complete decode through the end chunk.
// Pixels are streamed row by row and never kept.

#include <cstdint>
#include <span>
#include <string_view>

namespace kova_desktop::utility::capture {

inline constexpr std::string_view kTooLargeForDraw =
    "This screenshot is too large for Draw. The original is saved locally.";
inline constexpr std::string_view kUnreadablePng = "Could not read the PNG. Your original screenshot is still saved.";
inline constexpr std::uint64_t kMaxScreenshotBytes = 104'857'600;
inline constexpr std::uint64_t kHeaderMemoryLimit = 536'870'912;
inline constexpr std::uint64_t kDecodeMemoryLimit = 268'435'456;

enum class PngVerdict { ok, unreadable, too_large };

struct PngCheck {
    PngVerdict verdict = PngVerdict::unreadable;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// Sides of 1..16384 pixels and at most 50,000,000 pixels in all.
bool fits_draw(std::uint32_t width, std::uint32_t height);

// Reads the header only.
PngCheck png_header(std::span<const std::uint8_t> bytes, std::uint64_t memory_limit);
// Reads the header, applies the size limits, then decodes every row and
// reads on to the end chunk; the expanded image must fit `memory_limit`.
PngCheck png_decodes(std::span<const std::uint8_t> bytes, std::uint64_t memory_limit);
// The same two, read from an open file from its start through an 8 KiB
// buffer.
PngCheck png_file_header(int descriptor, std::uint64_t memory_limit);
PngCheck png_file_decodes(int descriptor, std::uint64_t memory_limit);

}  // namespace kova_desktop::utility::capture
