#pragma once
// How long the trip between two meeting places takes and when to leave:
// both addresses placed through a Nominatim-compatible search service, the
// trip asked of an OSRM-compatible route service. Both addresses are the
// user's settings; with either missing there is no estimate.

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "utility/settings/launcher_settings.hpp"

namespace kova_desktop::utility::calendar {

// The settings that name the services (base addresses, http or https).
inline constexpr const char* kRouteServiceSetting = "travelRouteService";
inline constexpr const char* kSearchServiceSetting = "travelSearchService";

struct TravelServices {
    std::string route;
    std::string search;
};

// {"seconds": S, "leaveAt": ms since 1970} or null: null when a service is
// not set, an address is not exactly one place, the route service has no
// route for the mode, the trip takes no time, the departure would not lie
// before the arrival, or the answers take more than 20 seconds together.
nlohmann::json estimate_travel(const TravelServices& services, const std::string& origin,
                               const std::string& destination, std::int64_t arrive_by_ms, TravelMode mode);

}  // namespace kova_desktop::utility::calendar
