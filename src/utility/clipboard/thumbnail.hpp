#pragma once
// Small PNG previews of clipboard images, fitting within 80 × 80 pixels with
// the aspect ratio kept.

#include <cstdint>
#include <filesystem>
#include <span>

namespace kova_desktop::utility {

// False when the bytes do not decode or the file cannot be written; callers
// list such entries without a thumbnail.
bool write_clipboard_thumbnail(std::span<const std::uint8_t> image, const std::filesystem::path& destination);

}  // namespace kova_desktop::utility
