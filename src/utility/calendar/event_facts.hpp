#pragma once
// What the launcher needs to know about one event, read from its VEVENT:
// title, place, notes, people and their answers, and the rules built on
// them (private, has guests, may be changed here, its version).

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "utility/calendar/contact_names.hpp"
#include "utility/calendar/local_calendars.hpp"
#include "utility/calendar/occurrences.hpp"

namespace kova_desktop::utility::calendar {

enum class ResponseStatus { unknown, pending, accepted, declined, tentative, delegated, completed, in_process };

// "needsAction", "accepted", … ; none for unknown.
std::optional<std::string> response_name(ResponseStatus status);

struct Participant {
    std::string email;  // the mailto address, percent-decoded, case kept
    std::string name;   // the common name, trimmed
    ResponseStatus status = ResponseStatus::unknown;
    bool is_self = false;  // one of the calendar owner's addresses
    bool room_or_resource = false;
    bool optional = false;
};

struct EventFacts {
    std::string title;  // "Busy" when empty or missing
    std::string written_title;
    std::string location;
    std::string notes;
    std::string url;
    std::string time_zone;
    std::vector<Participant> attendees;
    std::optional<Participant> organizer;
    bool cancelled = false;
    bool tentative = false;  // STATUS:TENTATIVE
    bool free = false;       // TRANSP:TRANSPARENT
    double last_modified = 0;  // seconds since 1970, 0 when unknown
};

EventFacts read_event_facts(icalcomponent* event, const LocalCalendar& calendar);

// Titled "Busy" or "Private event" in any letter case.
bool is_private(const EventFacts& facts);
// At least one attendee other than the user.
bool event_has_guests(const EventFacts& facts);
// The calendar may be written, the event is not cancelled, and the user
// organizes it or nobody else takes part.
bool is_editable_event(const EventFacts& facts, const LocalCalendar& calendar);
// A digest of title, location, all-day flag, times, last change and guests.
std::string event_version(const EventFacts& facts, const Occurrence& occurrence);

// {name?, email?}: the name dropped when it only repeats the address, and
// replaced by the address book's name when there is one.
nlohmann::ordered_json guest_record(const Participant& participant, ContactNames* names);

std::string percent_decode(std::string_view text);

}  // namespace kova_desktop::utility::calendar
