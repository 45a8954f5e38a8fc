#pragma once
// Pictures for the image tests: PNGs written by hand (a coloured picture, a
// header that claims a huge one), and the other formats' first bytes.

#include <cstdint>
#include <string>
#include <vector>

#include "core/base64.hpp"
#include "utility/png_fixture.hpp"

namespace kova_desktop::testing {

inline std::string as_string(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// A PNG whose header names width × height but whose data is a few bytes: a
// decoder that trusted the header would allocate gigabytes.
inline std::vector<std::uint8_t> png_bomb(std::uint32_t width, std::uint32_t height) {
    std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<std::uint8_t> header;
    append_be32(header, width);
    append_be32(header, height);
    header.insert(header.end(), {8, 2, 0, 0, 0});
    append_chunk(out, "IHDR", header);
    append_chunk(out, "IDAT", {0x78, 0x9c, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01});
    append_chunk(out, "IEND", {});
    return out;
}

// Noise that compresses badly, so that the JPEG of a large picture is large.
inline std::vector<std::uint8_t> noise_png(std::uint32_t width, std::uint32_t height) {
    std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<std::uint8_t> header;
    append_be32(header, width);
    append_be32(header, height);
    header.insert(header.end(), {8, 2, 0, 0, 0});
    append_chunk(out, "IHDR", header);
    std::vector<std::uint8_t> rows;
    rows.reserve(static_cast<std::size_t>(height) * (1 + width * 3));
    std::uint32_t state = 12345;
    for (std::uint32_t y = 0; y < height; ++y) {
        rows.push_back(0);
        for (std::uint32_t x = 0; x < width * 3; ++x) {
            state = state * 1103515245u + 12345u;
            rows.push_back(static_cast<std::uint8_t>(state >> 16));
        }
    }
    uLongf packed_size = compressBound(static_cast<uLong>(rows.size()));
    std::vector<std::uint8_t> packed(packed_size);
    compress(packed.data(), &packed_size, rows.data(), static_cast<uLong>(rows.size()));
    packed.resize(packed_size);
    append_chunk(out, "IDAT", packed);
    append_chunk(out, "IEND", {});
    return out;
}

// A 2 × 1 uncompressed 8-bit RGB TIFF (little-endian).
inline std::vector<std::uint8_t> tiny_tiff() {
    std::vector<std::uint8_t> t = {'I', 'I', 42, 0, 8, 0, 0, 0};
    auto u16 = [&](std::uint16_t v) { t.push_back(v & 0xFF); t.push_back(v >> 8); };
    auto u32 = [&](std::uint32_t v) { for (int i = 0; i < 4; ++i) t.push_back((v >> (8 * i)) & 0xFF); };
    auto entry = [&](std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::uint32_t value) {
        u16(tag); u16(type); u32(count);
        if (type == 3 && count == 1) { u16(static_cast<std::uint16_t>(value)); u16(0); } else u32(value);
    };
    const std::uint32_t entries = 10, ifd_size = 2 + entries * 12 + 4;
    const std::uint32_t bits_at = 8 + ifd_size, pixels_at = bits_at + 6;
    u16(entries);
    entry(256, 3, 1, 2);             // width
    entry(257, 3, 1, 1);             // height
    entry(258, 3, 3, bits_at);       // bits per sample
    entry(259, 3, 1, 1);             // no compression
    entry(262, 3, 1, 2);             // RGB
    entry(273, 4, 1, pixels_at);     // strip offset
    entry(277, 3, 1, 3);             // samples per pixel
    entry(278, 3, 1, 1);             // rows per strip
    entry(279, 4, 1, 6);             // strip bytes
    entry(284, 3, 1, 1);             // chunky
    u32(0);
    u16(8); u16(8); u16(8);
    t.insert(t.end(), {255, 0, 0, 0, 0, 255});
    return t;
}

// A 1 × 1 GIF and the start of a WebP file: formats that are never decoded.
inline std::vector<std::uint8_t> tiny_gif() {
    return *decode_base64_strict("R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7");
}
inline std::vector<std::uint8_t> webp_start() {
    return {'R', 'I', 'F', 'F', 26, 0, 0, 0, 'W', 'E', 'B', 'P', 'V', 'P', '8', 'L', 13, 0, 0, 0, 0x2f, 0, 0, 0, 0x10, 0x07, 0x10, 0x11, 0x11, 0x88, 0x88, 0xfe, 0x07, 0x00};
}

inline std::string data_url(const std::string& header, const std::vector<std::uint8_t>& bytes) {
    return header + "," + encode_base64(as_string(bytes));
}

}  // namespace kova_desktop::testing
