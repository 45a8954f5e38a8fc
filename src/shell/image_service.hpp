#pragma once
// The image service's decoding: raw RGBA, or PNG and ICO bytes from a page
// or a file. Decoded images are bounded in size, so that a small compressed
// file cannot claim gigabytes.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "shell/resource_table.hpp"

namespace kova_desktop::shell {

inline constexpr std::uint64_t kMaxImagePixels = 16ull * 1024 * 1024;
inline constexpr std::uint64_t kMaxImageFileBytes = 64ull * 1024 * 1024;

Result<ImageResource> image_from_rgba(std::vector<std::uint8_t> rgba, std::uint64_t width, std::uint64_t height);
Result<ImageResource> decode_image(std::string_view bytes);
Result<ImageResource> read_image_file(const std::string& path);

}  // namespace kova_desktop::shell
