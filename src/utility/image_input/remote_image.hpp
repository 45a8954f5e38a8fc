#pragma once
// A picture that a reply links to, fetched on the user's request and handed
// back as a data URL: one GET through the address guard's pinned client, no
// redirects, at most 4 MiB, and only PNG, JPEG, GIF or WebP bytes.

#include <string>
#include <string_view>

#include "core/result.hpp"
#include "utility/mcp/address_guard.hpp"

namespace kova_desktop::utility::image_input {

inline constexpr std::size_t kMaxRemoteImageBytes = 4194304;

// "image/png", "image/jpeg", "image/gif" or "image/webp" by the first bytes; empty otherwise.
std::string raster_type(std::string_view bytes);

// The picture at a checked address as "data:<type>;base64,…", or the sentence.
Result<std::string> fetch_remote_image(const mcp::AppUrl& address, const mcp::HostResolver& resolver);

}  // namespace kova_desktop::utility::image_input
