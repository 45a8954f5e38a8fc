#pragma once
// Text rules of a queued follow-up: Unicode white space and UTF-16 length.

#include <cstddef>
#include <string_view>

namespace kova_desktop::utility::chat_queue {

// UTF-16 code units of UTF-8 text; characters beyond the Basic Multilingual
// Plane count two. Bytes that do not start a character count nothing.
std::size_t utf16_length(std::string_view text);

// The text without Unicode White_Space characters at either end.
std::string_view trim_white_space(std::string_view text);

// Whether the text has a character that is not Unicode white space.
bool has_visible_character(std::string_view text);

}  // namespace kova_desktop::utility::chat_queue
