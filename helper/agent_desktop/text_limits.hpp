#pragma once
// Cutting texts at a number of characters without splitting one.

#include <string>

namespace agent_desktop {

// The first `limit` characters of UTF-8 text.
inline std::string cut_to_characters(const std::string& text, std::size_t limit) {
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        bool starts_character = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
        if (starts_character && characters++ == limit) return text.substr(0, i);
    }
    return text;
}

}  // namespace agent_desktop
