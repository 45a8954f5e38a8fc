#pragma once
// The SHA-256 digest as 64 lower-case hexadecimal digits.

#include <string>
#include <string_view>

namespace kova_desktop::utility {

std::string sha256_hex(std::string_view bytes);

}  // namespace kova_desktop::utility
