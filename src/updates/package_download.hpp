#pragma once
// Streaming a release's package into a private file, digesting it on the
// way, within a size limit.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "updates/minisign.hpp"
#include "updates/package_file.hpp"
#include "updates/release.hpp"

namespace kova_desktop::updates {

inline constexpr std::uint64_t kProgressSpacing = 262'144;
// Far above any release of the program. A larger announced length is
// refused before any byte is read; a body that runs past it is cut off.
inline constexpr std::uint64_t kMaxPackageBytes = 268'435'456;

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

// A complete package, sealed for reading, and the digest of its bytes.
struct DownloadedPackage {
    PackageFile file;
    Blake2b512Digest digest{};
};

// GETs the package (the release's headers, and "Accept:
// application/octet-stream" unless they name an Accept) into a private file
// in `folder`, refusing more than `max_bytes`.
Result<DownloadedPackage> download_package(const Release& release, const std::filesystem::path& folder,
                                           std::uint64_t max_bytes, const ChunkObserver& on_chunk);

}  // namespace kova_desktop::updates
