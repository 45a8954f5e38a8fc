#pragma once
// Streaming a release's package into memory.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "updates/release.hpp"

namespace kova_desktop::updates {

inline constexpr std::uint64_t kProgressSpacing = 262'144;

// Content-Length as a whole decimal number (one leading "+" allowed, visible
// ASCII only); none otherwise.
std::optional<std::uint64_t> parse_content_length(std::string_view value);

// Whether the updates window should hear of the progress again, now that
// `downloaded` bytes have arrived; moves the mark of the last event when so.
inline bool progress_due(std::uint64_t downloaded, std::uint64_t& mark) {
    if (downloaded < mark + kProgressSpacing) return false;
    mark = downloaded;
    return true;
}

// Called for each piece with its size and the announced total; answers
// nothing, so the caller keeps its own accounting.
using ChunkObserver = std::function<void(std::uint64_t size, std::optional<std::uint64_t> total)>;

// GETs the package (the release's headers, and "Accept:
// application/octet-stream" unless they name an Accept) and answers its bytes.
Result<std::vector<std::uint8_t>> download_package(const Release& release, const ChunkObserver& on_chunk);

}  // namespace kova_desktop::updates
