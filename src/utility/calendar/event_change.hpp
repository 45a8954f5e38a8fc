#pragma once
// Changing one occurrence of a local calendar event from the launcher: its
// title, place or times, or deleting it. Only the event's own file is
// rewritten (whole, through a temporary file, flushed and renamed into
// place) and only after every check passed; a change to one occurrence of
// a series becomes an override or an excluded date of that series.

#include <filesystem>

#include <nlohmann/json.hpp>

#include "core/result.hpp"
#include "utility/calendar/event_time.hpp"

namespace kova_desktop::utility::calendar {

struct ChangeRequest {
    std::filesystem::path root;
    nlohmann::json input;  // {action, target, changes}
    const date::time_zone* zone = nullptr;
    Instant now{};
};

// {"ok": true}, or the sentence that says why nothing was changed. The
// caller holds the change lock and has checked that editing is on.
Result<nlohmann::json> change_local_event(const ChangeRequest& request);

}  // namespace kova_desktop::utility::calendar
