#pragma once
// Cuts a body into the pieces a reader receives: sizes from 1 to 64 bytes,
// varied by a small generator seeded by one input byte, so that a crash
// replays with the same cuts.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

inline std::vector<std::string_view> cut_body(std::string_view body, std::uint8_t seed) {
    std::vector<std::string_view> out;
    std::uint32_t state = seed * 2654435761u + 1;
    while (!body.empty()) {
        state = state * 1103515245u + 12345u;
        std::size_t length = 1 + (state >> 16) % 64;
        if (length > body.size()) length = body.size();
        out.push_back(body.substr(0, length));
        body.remove_prefix(length);
    }
    return out;
}
