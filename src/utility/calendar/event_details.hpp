#pragma once
// The details of one occurrence of a local calendar event, named by the
// target the feed gave it.

#include <filesystem>

#include <nlohmann/json.hpp>

#include "core/result.hpp"
#include "utility/calendar/event_time.hpp"

namespace kova_desktop::utility::calendar {

struct DetailsRequest {
    std::filesystem::path root;
    std::filesystem::path contacts_root;
    nlohmann::json target;
    nlohmann::json choices;  // an empty object when the launcher sent none
    const date::time_zone* zone = nullptr;
};

// The details, or the sentence that says why not. A calendar the choices do
// not name counts as shown, as in the feed.
Result<nlohmann::ordered_json> local_event_details(const DetailsRequest& request);

// The calendar, event and occurrence a target names; none when it names no
// local event occurrence.
struct TargetRef {
    std::string calendar_id;
    std::string folder_name;
    std::string event_id;
    std::string occurrence;
};
std::optional<TargetRef> read_target(const nlohmann::json& target);

// Whether the calendars folder can be read (the local form of calendar access).
bool calendars_readable(const std::filesystem::path& root);

}  // namespace kova_desktop::utility::calendar
