/*
 * Applies one edit or deletion to one occurrence of a local calendar event. The file is read
 * afresh, the occurrence is found in it, and the target sent by the caller must match what was
 * found before anything changes. An edit is checked in full, then made on the component that
 * stands for this occurrence alone, which for a plain member of a series is a new override. All
 * changes happen on the parsed calendar in memory and reach the disk in one durable write, so an
 * error before that leaves the file as it was.
 */
#include "utility/calendar/event_change.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>

#include "core/durable_file.hpp"
#include "utility/calendar/event_details.hpp"
#include "utility/calendar/event_facts.hpp"
#include "utility/calendar/occurrences.hpp"
#include "utility/chat_queue/follow_up_text.hpp"
#include "utility/text/unicode_text.hpp"

namespace kova_desktop::utility::calendar {
namespace {

using Json = nlohmann::json;
namespace fs = std::filesystem;

// Both limits count UTF-16 units, not bytes, and a text of exactly the limit is accepted.
constexpr std::size_t kTitleLimit = 1024;
constexpr std::size_t kLocationLimit = 2048;

// An unset member leaves that part of the event alone. At most one of `times` and `days` is set,
// depending on whether the occurrence is an all-day one.
struct Edit {
    std::optional<std::string> title;
    std::optional<std::string> location;
    std::optional<std::pair<Instant, Instant>> times;  // timed events
    // The second day is the one after the last: an event on the 1st alone is held as the 1st and
    // the 2nd.
    std::optional<std::pair<date::year_month_day, date::year_month_day>> days;  // all-day events
};

Result<Edit> read_edit(const Json& changes, const Occurrence& o) {
    // An edit without changes arrives here as a null value and is refused like an empty object.
    if (!changes.is_object() || changes.empty()) return Error("Choose a change to save.");
    static const std::set<std::string> kFields = {"title", "location", "start", "end", "allDay"};
    for (const auto& [key, value] : changes.items())
        if (!kFields.count(key)) return Error("Unknown event field.");
    Edit edit;
    if (auto t = changes.find("title"); t != changes.end()) {
        if (!t->is_string()) return Error("Enter a valid title.");
        const std::string title = t->get<std::string>();
        // Trimming serves only to find blank titles; the title is stored with its outer white
        // space as sent.
        if (text::trim_white_space(title).empty() || chat_queue::utf16_length(title) > kTitleLimit) return Error("Enter a valid title.");
        edit.title = title;
    }
    if (auto l = changes.find("location"); l != changes.end()) {
        if (!l->is_string() || chat_queue::utf16_length(l->get<std::string>()) > kLocationLimit) return Error("Enter a valid location.");
        edit.location = l->get<std::string>();
    }
    // The three time fields come together or not at all, and allDay has to equal the event's
    // present kind, so an edit cannot turn a timed event into an all-day one or back.
    if (changes.contains("start") || changes.contains("end") || changes.contains("allDay")) {
        const Json* start = changes.contains("start") ? &changes["start"] : nullptr;
        const Json* end = changes.contains("end") ? &changes["end"] : nullptr;
        const Json* all_day = changes.contains("allDay") ? &changes["allDay"] : nullptr;
        if (!start || !end || !start->is_string() || !end->is_string() || !all_day || !all_day->is_boolean() ||
            all_day->get<bool>() != o.all_day)
            return Error("Choose valid event dates.");
        if (o.all_day) {
            auto first = parse_day(start->get<std::string>());
            auto after = parse_day(end->get<std::string>());
            if (!first || !after) return Error("Choose valid event dates.");
            // Equal days are refused too, since the end day is not part of the event.
            if (!(date::sys_days{*first} < date::sys_days{*after})) return Error("End must follow start.");
            edit.days = {*first, *after};
        } else {
            auto begins = parse_instant(start->get<std::string>());
            auto ends = parse_instant(end->get<std::string>());
            if (!begins || !ends || !(*begins < *ends)) return Error("End must follow start.");
            edit.times = {*begins, *ends};
        }
    }
    return edit;
}

void remove_all(icalcomponent* event, icalproperty_kind kind) {
    // Asks for the first property again on each round, because removing one would upset a running
    // iteration. Removal only detaches the property, so it has to be freed here.
    while (icalproperty* p = icalcomponent_get_first_property(event, kind)) {
        icalcomponent_remove_property(event, p);
        icalproperty_free(p);
    }
}

// A date-time in the event's own zone when the zone database knows it,
// else in UTC.
icalproperty* time_property(icalproperty_kind kind, Instant at, const std::string& tzid) {
    icaltimetype value = ical_utc_of(at);
    const date::time_zone* zone = nullptr;
    if (!tzid.empty()) {
        try {
            // locate_zone throws for a name it does not know; the zone then stays null and the UTC
            // value from above is used.
            zone = date::locate_zone(tzid);
        } catch (const std::exception&) {
        }
    }
    if (zone) {
        const auto local = zone->to_local(std::chrono::floor<std::chrono::seconds>(at));
        const auto day = date::floor<date::days>(local);
        const date::year_month_day ymd{day};
        const date::hh_mm_ss clock{local - day};
        // Starts from a value that is not marked as UTC, since the fields below are local clock
        // time. Noon UTC in a zone two hours ahead is written as 14:00, with the TZID parameter
        // saying which zone is meant.
        value = icaltime_null_time();
        value.year = static_cast<int>(ymd.year());
        value.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
        value.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
        value.hour = static_cast<int>(clock.hours().count());
        value.minute = static_cast<int>(clock.minutes().count());
        value.second = static_cast<int>(clock.seconds().count());
    }
    icalproperty* p = kind == ICAL_DTSTART_PROPERTY ? icalproperty_new_dtstart(value)
                      : kind == ICAL_DTEND_PROPERTY ? icalproperty_new_dtend(value)
                                                    : icalproperty_new_recurrenceid(value);
    if (zone) icalproperty_add_parameter(p, icalparameter_new_tzid(tzid.c_str()));
    return p;
}

// Writes the value just as the calendar had it, without converting it. RECURRENCE-ID and EXDATE
// pick out an occurrence by its original start, so a changed form might no longer match the
// series.
icalproperty* written_property(icalproperty_kind kind, const icaltimetype& value, const std::string& tzid) {
    icalproperty* p = kind == ICAL_RECURRENCEID_PROPERTY ? icalproperty_new_recurrenceid(value)
                      : kind == ICAL_EXDATE_PROPERTY    ? icalproperty_new_exdate(value)
                                                        : icalproperty_new_dtstart(value);
    // A plain date has no zone and a UTC time carries its own mark, so TZID goes only with local
    // date-times.
    if (!tzid.empty() && !icaltime_is_date(value) && !icaltime_is_utc(value))
        icalproperty_add_parameter(p, icalparameter_new_tzid(tzid.c_str()));
    return p;
}

// An all-day occurrence uses only `first` and `after`, a timed one only `start` and `end`; callers
// may pass empty values for the other pair.
void set_times(icalcomponent* event, const Occurrence& o, Instant start, Instant end, const date::year_month_day& first,
               const date::year_month_day& after, const std::string& tzid) {
    remove_all(event, ICAL_DTSTART_PROPERTY);
    remove_all(event, ICAL_DTEND_PROPERTY);
    // An event may not have both DTEND and DURATION, and an old duration would contradict the new
    // end.
    remove_all(event, ICAL_DURATION_PROPERTY);
    if (o.all_day) {
        icalcomponent_add_property(event, icalproperty_new_dtstart(ical_date_of(first)));
        icalcomponent_add_property(event, icalproperty_new_dtend(ical_date_of(after)));
    } else {
        icalcomponent_add_property(event, time_property(ICAL_DTSTART_PROPERTY, start, tzid));
        icalcomponent_add_property(event, time_property(ICAL_DTEND_PROPERTY, end, tzid));
    }
}

void mark_changed(icalcomponent* event, Instant now) {
    remove_all(event, ICAL_LASTMODIFIED_PROPERTY);
    remove_all(event, ICAL_DTSTAMP_PROPERTY);
    icalcomponent_add_property(event, icalproperty_new_lastmodified(ical_utc_of(now)));
    icalcomponent_add_property(event, icalproperty_new_dtstamp(ical_utc_of(now)));
    int sequence = 0;
    // Read before the old property is removed. A missing sequence counts as 0, so the first change
    // writes 1 and a change to sequence 4 writes 5.
    if (icalproperty* p = icalcomponent_get_first_property(event, ICAL_SEQUENCE_PROPERTY)) sequence = icalproperty_get_sequence(p);
    remove_all(event, ICAL_SEQUENCE_PROPERTY);
    icalcomponent_add_property(event, icalproperty_new_sequence(sequence + 1));
}

// The component that describes this one occurrence alone: the event
// itself, its override, or a new override of the series.
icalcomponent* own_component(icalcomponent* calendar, const Occurrence& o) {
    // A single event and an existing override already stand for one occurrence and are edited in
    // place.
    if (!o.recurring || o.is_override) return o.event;
    icalcomponent* copy = icalcomponent_new_clone(o.master);
    // A copy that kept the recurrence rules would be a second series. The UID stays, since it is
    // what ties the override to its master.
    for (auto kind : {ICAL_RRULE_PROPERTY, ICAL_RDATE_PROPERTY, ICAL_EXDATE_PROPERTY, ICAL_EXRULE_PROPERTY,
                      ICAL_RECURRENCEID_PROPERTY})
        remove_all(copy, kind);
    // Names the slot being replaced by its original start, which holds even if the edit moves the
    // occurrence to another time.
    icalcomponent_add_property(copy, written_property(ICAL_RECURRENCEID_PROPERTY, o.original, o.original_tzid));
    // The clone still has the times of the master, so it is moved to this occurrence first;
    // otherwise changing only the title would also shift it to the start of the series.
    set_times(copy, o, o.start, o.end, o.start_day, o.end_day, o.original_tzid);
    // From here on the calendar owns the copy and frees it with the rest.
    icalcomponent_add_component(calendar, copy);
    return copy;
}

int event_count(icalcomponent* calendar) {
    return icalcomponent_count_components(calendar, ICAL_VEVENT_COMPONENT);
}

Status save(const EventFile& file) {
    const std::string text = take_ical_text(icalcomponent_as_ical_string_r(file.calendar.get()));
    // Stops before the write, so a calendar that could not be turned into text does not replace
    // the file with an empty one.
    if (text.empty()) return Error("Could not save the calendar change.");
    auto written = write_file_durably(file.path, text, ExistingFile::replace);
    if (!written) return written.error();
    return {};
}

Status remove_file(const fs::path& path) {
    if (::unlink(path.c_str()) != 0) return Error(std::strerror(errno));
    // The removal lasts only once the folder itself is flushed.
    const int folder = ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return {};
}

Status delete_occurrence(EventFile& file, const Occurrence& o) {
    icalcomponent* calendar = file.calendar.get();
    if (!o.recurring) {
        // Removing the last event would leave a calendar file without any, so the file itself
        // goes. Only events are counted; time zones and other components do not keep it.
        if (event_count(calendar) == 1) return remove_file(file.path);
        icalcomponent_remove_component(calendar, o.event);
        icalcomponent_free(o.event);
        return save(file);
    }
    // An override in a series needs both steps: dropping the component alone would let the
    // recurrence rule bring the occurrence back at its original time, and excluding the date alone
    // would leave the override in the file.
    if (o.is_override) {
        icalcomponent_remove_component(calendar, o.event);
        icalcomponent_free(o.event);
    }
    // An override can stand in a file without its series; there is then no rule to exclude it
    // from.
    if (o.master) {
        icalcomponent_add_property(o.master, written_property(ICAL_EXDATE_PROPERTY, o.original, o.original_tzid));
    }
    // Reached with 0 when such a lone override was the only event in the file.
    if (event_count(calendar) == 0) return remove_file(file.path);
    return save(file);
}

}  // namespace

Result<Json> change_local_event(const ChangeRequest& request) {
    if (!calendars_readable(request.root)) return Error("Editing is off or calendar access has changed on this Mac.");
    const Json& input = request.input;
    if (!input.is_object()) return Error("Invalid calendar change.");
    auto target = input.find("target");
    if (target == input.end() || !target->is_object()) return Error("Choose an event.");
    const auto ref = read_target(*target);
    if (!ref) return Error("Choose a Mac calendar event.");

    const auto occurrence = parse_instant(ref->occurrence);
    std::optional<LocalCalendar> calendar;
    // The folder name comes from the request, so it has to pass as a plain name before it is
    // looked up under the root.
    if (occurrence && is_plain_name(ref->folder_name)) calendar = find_calendar(request.root, ref->folder_name);
    if (!calendar || !calendar->writable) return Error("The calendar is unavailable or read-only.");

    // One answer for every way the event can differ from what the caller saw: file or occurrence
    // gone, no longer editable, or a mismatch in the target.
    const Error changed("The event changed. Refresh Calendar before trying again.");
    auto file = read_event_file(*calendar, ref->event_id);
    if (!file) return changed;
    const auto o = find_occurrence(*file, *occurrence, *request.zone);
    if (!o) return changed;
    const EventFacts facts = read_event_facts(o->event, *calendar);
    if (!is_editable_event(facts, *calendar)) return changed;
    auto version = target->find("version");
    auto recurring = target->find("recurring");
    auto guests = target->find("guests");
    // The version is worked out from the file just read, so a change made since the caller loaded
    // the event is noticed here. The types count as well: `recurring` must be the number 1 or 0
    // and `guests` a boolean, since JSON true does not equal 1.
    if (version == target->end() || *version != Json(event_version(facts, *o)) || recurring == target->end() ||
        *recurring != Json(o->recurring ? 1 : 0) || guests == target->end() || *guests != Json(event_has_guests(facts)))
        return changed;

    auto action = input.find("action");
    const std::string verb = action != input.end() && action->is_string() ? action->get<std::string>() : "";
    if (verb == "delete") {
        KOVA_TRY(delete_occurrence(*file, *o));
        return Json{{"ok", true}};
    }
    if (verb != "edit") return Error("Unknown calendar action.");
    auto changes = input.find("changes");
    // Validated before own_component runs, so a refused edit has not yet added an override to the
    // calendar.
    const Edit edit = KOVA_TRY(read_edit(changes == input.end() ? Json() : *changes, *o));

    // May be a new component and not o->event, so the steps below must work on this pointer;
    // changing o->event of a series would alter every occurrence.
    icalcomponent* event = own_component(file->calendar.get(), *o);
    if (edit.title) {
        remove_all(event, ICAL_SUMMARY_PROPERTY);
        icalcomponent_add_property(event, icalproperty_new_summary(edit.title->c_str()));
    }
    if (edit.location) {
        remove_all(event, ICAL_LOCATION_PROPERTY);
        // An empty location clears the field: the old property is gone and none is added.
        if (!edit.location->empty()) icalcomponent_add_property(event, icalproperty_new_location(edit.location->c_str()));
    }
    // Taken before set_times removes the DTSTART that carries it, so that the new times stay in
    // the event's own zone.
    const std::string tzid = tzid_of(icalcomponent_get_first_property(event, ICAL_DTSTART_PROPERTY));
    if (edit.days) set_times(event, *o, {}, {}, edit.days->first, edit.days->second, tzid);
    if (edit.times) set_times(event, *o, edit.times->first, edit.times->second, {}, {}, tzid);
    mark_changed(event, request.now);
    KOVA_TRY(save(*file));
    return Json{{"ok", true}};
}

}  // namespace kova_desktop::utility::calendar
