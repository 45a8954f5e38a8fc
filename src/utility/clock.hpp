#pragma once
// Timestamps of the store's rows.

#include <chrono>
#include <cstdint>

namespace kova_desktop::utility {

// Milliseconds since the Unix epoch, rounded down; 0 before the epoch.
inline std::int64_t now_ms() {
    auto since = std::chrono::system_clock::now().time_since_epoch();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
    return ms < 0 ? 0 : static_cast<std::int64_t>(ms);
}

}  // namespace kova_desktop::utility
