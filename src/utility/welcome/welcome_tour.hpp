#pragma once
// The welcome tour's progress: a step index 0 to 3 under the setting
// "welcomeTourStep". The core attaches no meaning to the index except that
// 0, 1 and 2 mean the tour is still pending.

#include <cstdint>
#include <optional>

#include "core/result.hpp"
#include "utility/store/sqlite.hpp"

namespace kova_desktop {
class App;
}

namespace kova_desktop::utility {

// With a step: stores it (above 3: "Unknown welcome step"). Without: the
// stored index, or none when absent, unreadable or out of range.
Result<std::optional<std::uint8_t>> set_welcome_tour_step(store::Connection& db, std::optional<std::uint64_t> step);

// True while the stored step is 0, 1 or 2; false on any failure.
bool welcome_tour_pending(App& app);

}  // namespace kova_desktop::utility
