#pragma once
// Standard Base64 with "=" padding, decoded strictly: no white space, no
// missing or non-canonical padding.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kova_desktop {

std::optional<std::vector<std::uint8_t>> decode_base64_strict(std::string_view text);

// Standard alphabet, padded.
std::string encode_base64(std::string_view bytes);

}  // namespace kova_desktop
