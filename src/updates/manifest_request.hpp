#pragma once
// Asking the update endpoint which release it offers. The manifest is JSON:
//   {"version": "1.2.0", "notes": "…", "pub_date": "2026-01-05T10:00:00Z",
//    "platforms": {"linux-x86_64": {"url": "https://…", "signature": "…"}},
//    "releaseHistory": […]}
// "204 No Content" means that no release is offered.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "updates/release.hpp"

namespace kova_desktop::updates {

inline constexpr const char* kPlatformKey = "linux-x86_64";

struct UpdaterSettings {
    std::string endpoint;
    std::string public_key;  // base64 of a minisign public-key file
    bool require_signed_version = true;
    std::chrono::milliseconds limit{120000};
};

// The endpoint, key and signed-version rule of the built-in configuration.
Result<UpdaterSettings> builtin_updater_settings();

// A release, none, or an error.
Result<std::optional<Release>> request_release(const UpdaterSettings& settings);

// RFC 3339 date and time to whole seconds since 1970-01-01 UTC.
std::optional<std::int64_t> parse_rfc3339(std::string_view text);

}  // namespace kova_desktop::updates
