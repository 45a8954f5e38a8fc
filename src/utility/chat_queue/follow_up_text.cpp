/*
 * Trims and measures UTF-8 text in place, without converting it. Trimming decodes one character at
 * a time from each end until one is not white space, and the visibility test asks whether anything
 * is left.
 */
#include "utility/chat_queue/follow_up_text.hpp"

#include <cstdint>

namespace kova_desktop::utility::chat_queue {
namespace {

bool is_white_space(char32_t c) {
    switch (c) {
        case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0x85: case 0xA0:
        case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
            return true;
        default:
            return c >= 0x2000 && c <= 0x200A;
    }
}

// Decodes the character at `i` (text already valid UTF-8); answers its length.
std::size_t decode(std::string_view text, std::size_t i, char32_t& out) {
    auto b = static_cast<unsigned char>(text[i]);
    // The lead byte gives the length: E3 80 80 has three bytes, 0xE3 & 0x0F leaves 3, and two
    // shifts by six bits make 0x3000, which is white space.
    std::size_t len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    // A character cut off by the end of the text is shortened, so the loop does not read past it.
    if (i + len > text.size()) len = text.size() - i;
    char32_t c = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    for (std::size_t k = 1; k < len; ++k) c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    out = c;
    return len;
}

}  // namespace

std::size_t utf16_length(std::string_view text) {
    std::size_t units = 0;
    for (unsigned char b : text) {
        if ((b & 0xC0) == 0x80) continue;  // continuation byte
        // Four-byte characters need a surrogate pair: "a" plus one emoji is five bytes and three
        // units.
        units += b >= 0xF0 ? 2 : 1;
    }
    return units;
}

std::string_view trim_white_space(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size()) {
        char32_t c;
        std::size_t len = decode(text, start, c);
        if (!is_white_space(c)) break;
        start += len;
    }
    std::size_t end = text.size();
    while (end > start) {
        // Steps back over continuation bytes to the lead byte, but not before start.
        std::size_t begin = end - 1;
        while (begin > start && (static_cast<unsigned char>(text[begin]) & 0xC0) == 0x80) --begin;
        char32_t c;
        decode(text, begin, c);
        if (!is_white_space(c)) break;
        end = begin;
    }
    // The result is a view into the caller's text and is valid only as long as that text.
    return text.substr(start, end - start);
}

bool has_visible_character(std::string_view text) { return !trim_white_space(text).empty(); }

}  // namespace kova_desktop::utility::chat_queue
