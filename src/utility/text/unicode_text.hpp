#pragma once
// Unicode rules of the launcher's texts: counting characters (scalar values),
// lower case for comparisons and aliases, and the UTF-8 check.

#include <cstddef>
#include <string>
#include <string_view>

namespace kova_desktop::utility::text {

bool valid_utf8(std::string_view text);

// Bytes read as UTF-8, each invalid sequence replaced by U+FFFD.
std::string replace_invalid_utf8(std::string_view bytes);

// Characters (Unicode scalar values) of valid UTF-8 text.
std::size_t scalar_count(std::string_view text);

// Valid UTF-8 text without the Unicode white space (White_Space property) at
// either end, or at the end only.
std::string_view trim_white_space(std::string_view text);
std::string_view trim_white_space_end(std::string_view text);

// The full Unicode lower-case mapping, independent of the user's locale.
std::string lower(std::string_view text);

}  // namespace kova_desktop::utility::text
