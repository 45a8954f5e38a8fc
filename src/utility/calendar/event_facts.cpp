/*
 * Reads a libical event into plain values and derives from them the rules and records the launcher
 * uses. read_event_facts gathers text, people and flags once; the privacy, guest, editing and
 * version functions then work on that result instead of the event, so they agree on what a missing
 * title or an organizer means. People pass through two stages: parsing from their property, then a
 * JSON record whose name the address book may replace.
 */
#include "utility/calendar/event_facts.hpp"

#include <openssl/sha.h>

#include "core/base64.hpp"
#include "utility/text/unicode_text.hpp"

namespace kova_desktop::utility::calendar {
namespace {

// Only a mailto value yields an address. The scheme is matched in any letter case by lowering the
// first seven characters, while the address keeps its own case. Other values give an empty string.
std::string address_of(const char* value) {
    std::string v = value ? value : "";
    if (v.size() >= 7 && text::lower(v.substr(0, 7)) == "mailto:") return percent_decode(v.substr(7));
    return {};
}

// Missing parameters leave the defaults of Participant, except that an attendee without PARTSTAT
// becomes pending. An organizer without one stays unknown.
Participant read_participant(icalproperty* property, const LocalCalendar& calendar) {
    Participant p;
    p.email = address_of(icalproperty_get_value_as_string(property));
    if (icalparameter* cn = icalproperty_get_first_parameter(property, ICAL_CN_PARAMETER))
        if (const char* name = icalparameter_get_cn(cn)) p.name = std::string(text::trim_white_space(name));
    if (icalparameter* status = icalproperty_get_first_parameter(property, ICAL_PARTSTAT_PARAMETER)) {
        switch (icalparameter_get_partstat(status)) {
            case ICAL_PARTSTAT_NEEDSACTION: p.status = ResponseStatus::pending; break;
            case ICAL_PARTSTAT_ACCEPTED: p.status = ResponseStatus::accepted; break;
            case ICAL_PARTSTAT_DECLINED: p.status = ResponseStatus::declined; break;
            case ICAL_PARTSTAT_TENTATIVE: p.status = ResponseStatus::tentative; break;
            case ICAL_PARTSTAT_DELEGATED: p.status = ResponseStatus::delegated; break;
            case ICAL_PARTSTAT_COMPLETED: p.status = ResponseStatus::completed; break;
            case ICAL_PARTSTAT_INPROCESS: p.status = ResponseStatus::in_process; break;
            // A PARTSTAT value not listed above leaves the status unknown, not pending.
            default: break;
        }
    } else if (icalproperty_isa(property) == ICAL_ATTENDEE_PROPERTY) {
        // An attendee without an answer has not replied yet.
        p.status = ResponseStatus::pending;
    }
    if (icalparameter* type = icalproperty_get_first_parameter(property, ICAL_CUTYPE_PARAMETER)) {
        const auto kind = icalparameter_get_cutype(type);
        p.room_or_resource = kind == ICAL_CUTYPE_ROOM || kind == ICAL_CUTYPE_RESOURCE;
    }
    if (icalparameter* role = icalproperty_get_first_parameter(property, ICAL_ROLE_PARAMETER))
        p.optional = icalparameter_get_role(role) == ICAL_ROLE_OPTPARTICIPANT;
    // Compares the decoded address, so p.email must be set before this.
    p.is_self = calendar.is_owner(p.email);
    return p;
}

// A missing property reads as empty text. libical lends the string from a temporary buffer, so it
// is copied into a std::string at once.
std::string text_property(icalcomponent* event, icalproperty_kind kind) {
    icalproperty* p = icalcomponent_get_first_property(event, kind);
    if (!p) return {};
    const char* v = icalproperty_get_value_as_string(p);
    return v ? v : "";
}

}  // namespace

std::string percent_decode(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both digits must exist: in "%41", of size 3, 0 + 2 < 3 holds and "A" is added, while
        // "%4" at the end or "%zz" is copied as it stands. The digit checks also keep std::stoi
        // from throwing.
        if (text[i] == '%' && i + 2 < text.size() + 0 && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::optional<std::string> response_name(ResponseStatus status) {
    switch (status) {
        case ResponseStatus::pending: return "needsAction";
        case ResponseStatus::accepted: return "accepted";
        case ResponseStatus::declined: return "declined";
        case ResponseStatus::tentative: return "tentative";
        case ResponseStatus::delegated: return "delegated";
        case ResponseStatus::completed: return "completed";
        case ResponseStatus::in_process: return "in progress";
        case ResponseStatus::unknown: break;
    }
    return std::nullopt;
}

// Absent properties leave the defaults of EventFacts, so an event without TRANSP counts as busy
// and one without LAST-MODIFIED has the time 0.
EventFacts read_event_facts(icalcomponent* event, const LocalCalendar& calendar) {
    EventFacts f;
    f.written_title = text_property(event, ICAL_SUMMARY_PROPERTY);
    // Both titles are kept because they serve different rules: is_private looks at this one, so an
    // untitled event is private, while event_version uses the written one and can tell "untitled"
    // from "Busy".
    f.title = f.written_title.empty() ? "Busy" : f.written_title;
    if (const char* v = icalcomponent_get_location(event)) f.location = v;
    if (const char* v = icalcomponent_get_description(event)) f.notes = v;
    f.url = text_property(event, ICAL_URL_PROPERTY);
    f.time_zone = tzid_of(icalcomponent_get_first_property(event, ICAL_DTSTART_PROPERTY));
    // The position of this walk lives in the event, so read_participant must look only at the
    // property it is given and not fetch other properties of the event.
    for (icalproperty* p = icalcomponent_get_first_property(event, ICAL_ATTENDEE_PROPERTY); p;
         p = icalcomponent_get_next_property(event, ICAL_ATTENDEE_PROPERTY))
        f.attendees.push_back(read_participant(p, calendar));
    if (icalproperty* p = icalcomponent_get_first_property(event, ICAL_ORGANIZER_PROPERTY))
        f.organizer = read_participant(p, calendar);
    const auto status = icalcomponent_get_status(event);
    f.cancelled = status == ICAL_STATUS_CANCELLED;
    f.tentative = status == ICAL_STATUS_TENTATIVE;
    if (icalproperty* p = icalcomponent_get_first_property(event, ICAL_TRANSP_PROPERTY))
        f.free = icalproperty_get_transp(p) == ICAL_TRANSP_TRANSPARENT;
    if (icalproperty* p = icalcomponent_get_first_property(event, ICAL_LASTMODIFIED_PROPERTY)) {
        const icaltimetype t = icalproperty_get_lastmodified(p);
        if (!icaltime_is_null_time(t))
            f.last_modified = static_cast<double>(icaltime_as_timet_with_zone(t, icaltimezone_get_utc_timezone()));
    }
    return f;
}

bool is_private(const EventFacts& facts) {
    const std::string lowered = text::lower(facts.title);
    return lowered == "busy" || lowered == "private event";
}

// Rooms and resources count as guests too, since only is_self is looked at.
bool event_has_guests(const EventFacts& facts) {
    for (const auto& a : facts.attendees)
        if (!a.is_self) return true;
    return false;
}

// An organizer settles the matter whoever attends: the user may change an event they organize with
// ten guests. Without an organizer a single attendee, even the user, makes the event not editable.
bool is_editable_event(const EventFacts& facts, const LocalCalendar& calendar) {
    if (!calendar.writable || facts.cancelled) return false;
    if (facts.organizer) return facts.organizer->is_self;
    return facts.attendees.empty();
}

// The values go into a JSON array before hashing, which keeps their borders apart: title "ab" with
// place "c" differs from "a" with "bc". Times are seconds with a fraction, so 1500 ms becomes 1.5.
// A change to the order or format of the parts gives every event a new version.
std::string event_version(const EventFacts& facts, const Occurrence& occurrence) {
    auto seconds_of = [](Instant at) { return static_cast<double>(at.time_since_epoch().count()) / 1000.0; };
    const nlohmann::json parts = nlohmann::json::array(
        {facts.written_title, facts.location, occurrence.all_day, seconds_of(occurrence.start), seconds_of(occurrence.end),
         facts.last_modified, event_has_guests(facts)});
    const std::string text = parts.dump();
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
    return encode_base64(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest));
}

// The order matters: a name that repeats the address in any letter case is cleared first, then the
// address book's name, if there is one, wins over whatever is left. A participant with neither
// name nor address gives an empty object.
nlohmann::ordered_json guest_record(const Participant& participant, ContactNames* names) {
    std::string name = participant.name;
    if (!participant.email.empty() && text::lower(name) == text::lower(participant.email)) name.clear();
    if (names && !participant.email.empty())
        if (auto known = names->name_for(participant.email)) name = *known;
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    if (!name.empty()) out["name"] = name;
    if (!participant.email.empty()) out["email"] = participant.email;
    return out;
}

}  // namespace kova_desktop::utility::calendar
