/*
 * Turns one occurrence of a local calendar event into the JSON the launcher shows. The target is
 * split into calendar, event and occurrence, then the calendar, the event's file and the
 * occurrence inside it are looked up in turn, and the first step that fails decides the sentence
 * returned. The facts read from the event fill the answer, with guests named through the address
 * book when it opens. Nothing is kept between calls.
 */
#include "utility/calendar/event_details.hpp"

#include <unistd.h>

#include <cmath>
#include <cstdio>

#include "utility/calendar/event_facts.hpp"
#include "utility/calendar/local_feed.hpp"

namespace kova_desktop::utility::calendar {
namespace {

using OrderedJson = nlohmann::ordered_json;
namespace fs = std::filesystem;

// Builds on guest_record. The response is left out when the status is unknown, as for an organizer
// whose property carries no answer.
OrderedJson details_guest(const Participant& p, ContactNames* names) {
    OrderedJson out = guest_record(p, names);
    out["self"] = p.is_self;
    out["optional"] = p.optional ? 1 : 0;
    if (auto response = response_name(p.status)) out["response"] = *response;
    return out;
}

OrderedJson reminders_of(icalcomponent* event, const date::time_zone& zone) {
    OrderedJson out = OrderedJson::array();
    // libical keeps the position of this walk inside the event itself, so the loop body must not
    // start another component walk on the same event.
    for (icalcomponent* alarm = icalcomponent_get_first_component(event, ICAL_VALARM_COMPONENT); alarm;
         alarm = icalcomponent_get_next_component(event, ICAL_VALARM_COMPONENT)) {
        icalproperty* trigger = icalcomponent_get_first_property(alarm, ICAL_TRIGGER_PROPERTY);
        if (!trigger) continue;
        const icaltriggertype t = icalproperty_get_trigger(trigger);
        // A trigger is either a fixed moment or an offset. A fixed one is shown as local date and
        // time.
        if (!icaltime_is_null_time(t.time)) {
            const Instant at = ical_instant(t.time, tzid_of(trigger), nullptr, zone);
            const auto local = date::make_zoned(&zone, std::chrono::floor<std::chrono::seconds>(at));
            out.push_back(date::format("%b %e, %Y, %H:%M", local));
            continue;
        }
        // The offset is in seconds and negative before the event: -900 gives "15 min before", 900
        // gives "15 min after", and 0 counts as before.
        const double offset = icaldurationtype_as_int(t.duration);
        char text[64];
        std::snprintf(text, sizeof text, "%.0f min %s", std::fabs(offset / 60.0), offset > 0 ? "after" : "before");
        out.push_back(text);
    }
    return out;
}

}  // namespace

// A missing folder counts as readable, so it is not reported as an access problem. Execute
// permission is needed as well, to reach the entries inside the folder.
bool calendars_readable(const fs::path& root) {
    std::error_code ec;
    return !fs::exists(root, ec) || ::access(root.c_str(), R_OK | X_OK) == 0;
}

std::optional<TargetRef> read_target(const nlohmann::json& target) {
    auto text = [&](const char* key) -> std::string {
        auto it = target.find(key);
        return it != target.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    TargetRef ref{text("calendarId"), "", text("eventId"), text("occurrence")};
    // Checked before the substr below, which would throw on an id shorter than the prefix. An id
    // that is only the prefix passes and gives an empty folder name.
    if (!ref.calendar_id.starts_with(kCalendarIdPrefix) || ref.event_id.empty() || ref.occurrence.empty())
        return std::nullopt;
    ref.folder_name = ref.calendar_id.substr(kCalendarIdPrefix.size());
    return ref;
}

Result<OrderedJson> local_event_details(const DetailsRequest& request) {
    if (!calendars_readable(request.root)) return Error("Allow Calendar access in System Settings.");
    if (!request.target.is_object() || !request.choices.is_object()) return Error("Choose a calendar event.");
    const auto ref = read_target(request.target);
    if (!ref) return Error("Choose a Mac calendar event.");
    const auto occurrence = parse_instant(ref->occurrence);
    const Error unavailable("This calendar is unavailable.");
    // A choice of another type, such as a string or null, makes the calendar unavailable; a
    // calendar without an entry passes.
    if (auto choice = request.choices.find(ref->calendar_id); choice != request.choices.end())
        if (!choice->is_boolean() && !choice->is_number()) return unavailable;
    // The folder name comes from the target, so it must be a plain name before it is looked up
    // under the root.
    if (!occurrence || !is_plain_name(ref->folder_name)) return unavailable;
    const auto calendar = find_calendar(request.root, ref->folder_name);
    if (!calendar || !calendar_chosen(request.choices, ref->calendar_id)) return unavailable;

    // A missing file, a missing occurrence and a cancelled event all get this sentence, since the
    // launcher's copy is out of date in each case.
    const Error changed("This occurrence changed. Refresh Calendar.");
    auto file = read_event_file(*calendar, ref->event_id);
    if (!file) return changed;
    const auto o = find_occurrence(*file, *occurrence, *request.zone);
    if (!o) return changed;
    const EventFacts f = read_event_facts(o->event, *calendar);
    if (f.cancelled) return changed;

    OrderedJson out;
    out["title"] = f.title;
    out["end"] = event_time_text(*o, true);
    // An untitled event has the title "Busy" by now, so it also stops here with only title and
    // end.
    if (is_private(f)) return out;
    if (!f.notes.empty()) out["notes"] = f.notes;
    if (!f.location.empty()) out["location"] = f.location;
    if (!f.time_zone.empty()) out["timeZone"] = f.time_zone;
    // The address book is opened only when there are people to name. Without it the resolver is
    // null and guest_record keeps the names written in the event.
    std::optional<ContactNames> names;
    if (f.organizer || !f.attendees.empty()) names = ContactNames::open(request.contacts_root);
    ContactNames* resolver = names ? &*names : nullptr;
    if (f.organizer) out["organizer"] = details_guest(*f.organizer, resolver);
    out["guests"] = OrderedJson::array();
    for (const auto& a : f.attendees) out["guests"].push_back(details_guest(a, resolver));
    out["partialGuests"] = 0;
    if (!f.url.empty()) out["links"] = OrderedJson::array({OrderedJson{{"name", "Event link"}, {"url", f.url}}});
    out["recurring"] = o->recurring ? 1 : 0;
    out["reminders"] = reminders_of(o->event, *request.zone);
    out["availability"] = f.free ? "Free" : "Busy";
    return out;
}

}  // namespace kova_desktop::utility::calendar
