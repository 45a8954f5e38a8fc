#pragma once
// CRC-32C (Castagnoli) as the store's logs and tables use it, stored masked
// so that a checksum of data that holds checksums stays distinct.

#include <cstdint>
#include <string_view>

namespace kova_desktop::utility::slack {

std::uint32_t crc32c(std::string_view data, std::uint32_t running = 0);

// The form in which the store files keep a checksum.
inline std::uint32_t mask_crc(std::uint32_t crc) { return ((crc >> 15) | (crc << 17)) + 0xa282ead8u; }

}  // namespace kova_desktop::utility::slack
