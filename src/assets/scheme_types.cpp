/*
 * Helpers for reading a scheme request: finding a header, cutting the path out of an address, and
 * decoding percent escapes. percent_decode works on bytes alone; percent_decode_lossy runs it
 * first and then repairs the result with utf8_sequence, since a character may be spread over
 * several escapes. find_header and uri_path return views into their arguments, which must outlive
 * them.
 */
#include "assets/scheme_types.hpp"

#include <cctype>

namespace kova_desktop::assets {
namespace {

// Returns -1 for a character that is no hex digit, because 0 is a valid value.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool same_without_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Length of the valid UTF-8 sequence at `i`, or 0.
std::size_t utf8_sequence(std::string_view s, std::size_t i) {
    // Callers pass an `i` inside the text; later bytes are read only after the length check.
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = byte(i);
    if (c < 0x80) return 1;
    std::size_t length;
    unsigned char low = 0x80, high = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        // The narrowed second byte refuses overlong forms (after E0 and F0), surrogates (after ED)
        // and values above U+10FFFF (after F4).
        if (c == 0xE0) low = 0xA0;
        if (c == 0xED) high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        if (c == 0xF0) low = 0x90;
        if (c == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (i + length > s.size()) return 0;
    if (byte(i + 1) < low || byte(i + 1) > high) return 0;
    for (std::size_t k = 2; k < length; ++k)
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
    return length;
}

}  // namespace

std::optional<std::string_view> find_header(const Headers& headers, std::string_view name) {
    for (const auto& [key, value] : headers)
        if (same_without_case(key, name)) return std::string_view(value);
    return std::nullopt;
}

std::string_view uri_path(std::string_view uri) {
    if (auto scheme = uri.find("://"); scheme != std::string_view::npos) {
        uri.remove_prefix(scheme + 3);
        auto slash = uri.find_first_of("/?#");
        uri = slash == std::string_view::npos ? std::string_view{} : uri.substr(slash);
    }
    if (auto end = uri.find_first_of("?#"); end != std::string_view::npos) uri = uri.substr(0, end);
    return uri;
}

std::string percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // An incomplete or invalid escape such as "%4" or "%zz" stays as written. Decoding happens
        // once: "%2541" becomes "%41", not "A".
        if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

std::string percent_decode_lossy(std::string_view text) {
    std::string raw = percent_decode(text);
    std::string out;
    out.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size();) {
        std::size_t length = utf8_sequence(raw, i);
        if (length == 0) {
            // Steps over one byte only, so a cut-off sequence of two bytes yields two replacement
            // characters and the text after it survives.
            out += "\xEF\xBF\xBD";
            ++i;
        } else {
            out.append(raw, i, length);
            i += length;
        }
    }
    return out;
}

}  // namespace kova_desktop::assets
