#pragma once
// The feed of the local calendars: every calendar, and the events of the
// shown ones from the start of today to the start of the day three days
// later, one entry per occurrence, with the targets by which the launcher
// names an occurrence for its details or a change.

#include <filesystem>

#include <nlohmann/json.hpp>

#include "runtime/stop_signal.hpp"
#include "utility/calendar/event_facts.hpp"
#include "utility/calendar/event_time.hpp"

namespace kova_desktop::utility::calendar {

struct FeedRequest {
    std::filesystem::path root;
    std::filesystem::path contacts_root;
    nlohmann::json choices;  // calendar id -> shown
    bool editing = true;
    Instant now{};
    const date::time_zone* zone = nullptr;
    // Fired when the reader no longer waits: the read ends soon after.
    runtime::StopSignal stop;
};

// {"permission", "calendars", "events"}; files that cannot be read, or whose
// events repeat too often, are left out and listed under "skipped" with
// their reason. The read ends within its budget (ExpansionBudget) whatever
// the files hold.
nlohmann::ordered_json local_calendar_feed(const FeedRequest& request);

// Whether the choices show this calendar: no entry, true, or a non-zero number.
bool calendar_chosen(const nlohmann::json& choices, const std::string& id);

// The day form for all-day events, else the instant form.
std::string event_time_text(const Occurrence& occurrence, bool end);

// The target of the launcher's details ({provider, calendarId, accountId, eventId, occurrence}).
nlohmann::ordered_json detail_target(const LocalCalendar& calendar, const std::string& event_id, const Occurrence& o);

// The first attendee that is the user.
const Participant* self_attendee(const EventFacts& facts);

}  // namespace kova_desktop::utility::calendar
