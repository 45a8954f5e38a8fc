#pragma once
// The "Range" request header: which byte ranges of a file a request asks for.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace kova_desktop::assets {

// More parts than this are refused: players and viewers ask for one range at
// a time, and each part costs a read and a multipart header.
inline constexpr std::size_t kMaxRangeParts = 16;

// Inclusive [first, last].
struct ByteRange {
    std::uint64_t first;
    std::uint64_t last;
};

// A parsed "bytes=" header against a file of `size` bytes, in the order
// asked. Nothing when the header is malformed, has more than kMaxRangeParts
// parts, asks for overlapping ranges (the same bytes twice), or when no range
// can be satisfied; unsatisfiable parts beside satisfiable ones are dropped.
std::optional<std::vector<ByteRange>> parse_byte_ranges(std::string_view header, std::uint64_t size);

}  // namespace kova_desktop::assets
