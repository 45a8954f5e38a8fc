/*
 * Computes CRC-32C one byte at a time with a table that is built at compile time.
 */
#include "utility/slack/indexed_db/crc32c.hpp"

#include <array>

namespace kova_desktop::utility::slack {
namespace {

constexpr std::array<std::uint32_t, 256> make_table() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        // The bits are taken lowest first, so the polynomial is in its reflected form and the
        // shift goes right.
        for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? (c >> 1) ^ 0x82f63b78u : c >> 1;
        table[i] = c;
    }
    return table;
}

constexpr auto kTable = make_table();

}  // namespace

// Inverting on entry and exit allows a checksum to be continued: crc32c(b, crc32c(a)) equals that
// of a followed by b, and empty data returns `running` unchanged.
std::uint32_t crc32c(std::string_view data, std::uint32_t running) {
    std::uint32_t c = ~running;
    for (unsigned char byte : data) c = kTable[(c ^ byte) & 0xff] ^ (c >> 8);
    return ~c;
}

}  // namespace kova_desktop::utility::slack
