#include "utility/calendar/travel_estimate.hpp"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>

#include "connection/http_client.hpp"
#include "connection/url.hpp"
#include "json/strict_json.hpp"

namespace kova_desktop::utility::calendar {
namespace {

using Clock = std::chrono::steady_clock;
using Json = nlohmann::json;

// Everything together, as long as the other desktop waited for its router.
constexpr std::chrono::seconds kEstimateLimit{20};

struct Place {
    double latitude = 0;
    double longitude = 0;
};

// The route service's profile for the mode. Route services know the modes
// they have data for; one without transit routes answers no route.
const char* profile_of(TravelMode mode) {
    switch (mode) {
    case TravelMode::walking:
        return "foot";
    case TravelMode::transit:
        return "transit";
    case TravelMode::driving:
        break;
    }
    return "driving";
}

// A GET of a JSON answer within what is left of the time; nothing on any
// failure (no answer, another status, a body that is not strict JSON).
std::optional<Json> get_json(const connection::Url& url, Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left <= std::chrono::milliseconds(0)) return std::nullopt;
    auto client = connection::HttpClient::build({.limit = left, .any_web_scheme = true});
    if (!client) return std::nullopt;
    connection::HttpRequest request;
    request.url = url.text();
    request.headers = {{"Accept", "application/json"}, {"User-Agent", "Kova"}};
    auto answer = client->send(request);
    if (!answer || answer->status != 200 || answer->body_error) return std::nullopt;
    auto parsed = kova_desktop::json::parse_strict(answer->body);
    if (!parsed) return std::nullopt;
    return std::move(*parsed);
}

std::optional<double> coordinate(const Json& value, double limit) {
    if (!value.is_string()) return std::nullopt;
    const std::string& text = value.get_ref<const std::string&>();
    char* end = nullptr;
    const double number = std::strtod(text.c_str(), &end);
    if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(number) || std::fabs(number) > limit)
        return std::nullopt;
    return number;
}

// The one place the search service finds for the address; nothing when it
// finds none or more than one.
std::optional<Place> place_of(const std::string& base, const std::string& address, Clock::time_point deadline) {
    auto root = connection::Url::parse(base);
    if (!root) return std::nullopt;
    auto search = root->resolve("search");
    if (!search) return std::nullopt;
    // Two are enough to tell one place from several.
    auto url = search->with_query_parameter("q", address).with_query_parameter("format", "jsonv2").with_query_parameter("limit", "2");
    auto found = get_json(url, deadline);
    if (!found || !found->is_array() || found->size() != 1 || !(*found)[0].is_object()) return std::nullopt;
    const auto& item = (*found)[0];
    auto latitude = coordinate(item.value("lat", Json()), 90);
    auto longitude = coordinate(item.value("lon", Json()), 180);
    if (!latitude || !longitude) return std::nullopt;
    return Place{*latitude, *longitude};
}

std::string point(const Place& place) {
    char text[64];
    std::snprintf(text, sizeof text, "%.7f,%.7f", place.longitude, place.latitude);
    return text;
}

// The expected trip in seconds; nothing when the service has no route.
std::optional<double> trip_seconds(const std::string& base, const Place& from, const Place& to, TravelMode mode,
                                   Clock::time_point deadline) {
    auto root = connection::Url::parse(base);
    if (!root) return std::nullopt;
    auto url = root->resolve(std::string("route/v1/") + profile_of(mode) + "/" + point(from) + ";" + point(to));
    if (!url) return std::nullopt;
    auto answer = get_json(url->with_query_parameter("overview", "false"), deadline);
    if (!answer || !answer->is_object() || answer->value("code", Json()) != "Ok") return std::nullopt;
    const auto routes = answer->value("routes", Json());
    if (!routes.is_array() || routes.empty() || !routes[0].is_object()) return std::nullopt;
    const auto duration = routes[0].value("duration", Json());
    if (!duration.is_number() || !(duration.get<double>() > 0) || !std::isfinite(duration.get<double>()))
        return std::nullopt;
    return duration.get<double>();
}

// The base address with a closing slash, so that the API's paths go under it.
std::string folder_of(std::string base) {
    if (!base.empty() && base.back() != '/') base += '/';
    return base;
}

}  // namespace

nlohmann::json estimate_travel(const TravelServices& services, const std::string& origin, const std::string& destination,
                     std::int64_t arrive_by_ms, TravelMode mode) {
    if (services.route.empty() || services.search.empty()) return nullptr;
    const auto now_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch()).count();
    // Nobody leaves for a meeting that has begun.
    if (arrive_by_ms <= now_ms) return nullptr;
    const auto deadline = Clock::now() + kEstimateLimit;
    const std::string search = folder_of(services.search);
    auto from = place_of(search, origin, deadline);
    if (!from) return nullptr;
    auto to = place_of(search, destination, deadline);
    if (!to) return nullptr;
    auto seconds = trip_seconds(folder_of(services.route), *from, *to, mode, deadline);
    if (!seconds) return nullptr;
    const double leave_at = std::round(static_cast<double>(arrive_by_ms) - *seconds * 1000.0);
    if (!(leave_at < static_cast<double>(arrive_by_ms))) return nullptr;
    return Json{{"seconds", *seconds}, {"leaveAt", static_cast<std::int64_t>(leave_at)}};
}

}  // namespace kova_desktop::utility::calendar
