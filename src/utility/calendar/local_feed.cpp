/*
 * Builds the JSON answer for three days of events from the chosen calendars. Each file is expanded
 * into occurrences within the window, the occurrences are read into facts, and small helpers turn
 * those into links, guests and flags. One step budget and two running totals cover the whole read,
 * and a file that breaks a bound or cannot be read is listed as skipped while the others go on.
 * Events gather in a list first and are sorted by start before they enter the answer.
 */
#include "utility/calendar/local_feed.hpp"

#include <algorithm>
#include <regex>
#include <set>

#include <unistd.h>

#include "utility/calendar/event_purpose.hpp"
#include "utility/calendar/meeting_links.hpp"
#include "utility/text/unicode_text.hpp"

namespace kova_desktop::utility::calendar {
namespace {

using OrderedJson = nlohmann::ordered_json;
namespace fs = std::filesystem;

constexpr std::size_t kLinkLimit = 32;

// A feed is what the launcher shows for three days: a file with more
// occurrences than anyone can read there, or one that would push the feed
// past these bounds, is left out (and listed as skipped) whole.
constexpr std::size_t kFileOccurrences = 500;
constexpr std::size_t kFeedOccurrences = 2000;
constexpr std::size_t kFeedAnswerBytes = 4 * 1024 * 1024;

OrderedJson calendar_entry(const LocalCalendar& c) {
    OrderedJson out;
    out["id"] = c.id();
    out["name"] = c.name;
    out["account"] = c.owners.empty() ? std::string("On this Mac") : c.owners.front();
    out["accountId"] = c.owners.empty() ? std::string() : c.owners.front();
    out["color"] = c.color;
    out["primary"] = c.primary;
    out["freeBusyOnly"] = false;
    return out;
}

bool titled_as_hold(const std::string& title) {
    // Static, so the pattern is compiled once. "Hold: dentist" and "[HOLD] trip" match; "Holder
    // sync" does not, because a word must end after "hold", and "Please hold" does not, because
    // only "personal hold" may stand later in the title.
    static const std::regex hold(R"(^(\[?hold\b)|\bpersonal hold\b)", std::regex::icase | std::regex::ECMAScript);
    return std::regex_search(title, hold);
}

bool is_tentative(const EventFacts& f) {
    if (f.tentative) return true;
    if (const Participant* self = self_attendee(f))
        if (self->status == ResponseStatus::pending || self->status == ResponseStatus::tentative) return true;
    return titled_as_hold(f.title);
}

// Gives 1 when the user accepted or organizes the event, and 0 when other people are involved
// without either. An event with no people at all counts only in a writable calendar. The feed
// still lowers the result to 0 for tentative or free events.
int committed_base(const EventFacts& f, const LocalCalendar& calendar) {
    if (const Participant* self = self_attendee(f)) {
        if (self->status == ResponseStatus::accepted) return 1;
    }
    if (f.organizer && f.organizer->is_self) return 1;
    if (f.organizer || !f.attendees.empty()) return 0;
    return calendar.writable ? 1 : 0;
}

std::string participant_key(const Participant& p) {
    return text::lower(p.email.empty() ? p.name : p.email);
}

std::optional<OrderedJson> participants(const EventFacts& f, const LocalCalendar& calendar, ContactNames* names) {
    std::vector<const Participant*> list;
    for (const auto& a : f.attendees) list.push_back(&a);
    // Attendees come first, so a person listed in both roles keeps the response from the attendee
    // entry. In a read-only calendar, an organizer without any attendees is not taken as a guest.
    if (f.organizer && !(!calendar.writable && f.attendees.empty())) list.push_back(&*f.organizer);
    std::set<std::string> seen;
    // Entering the user's own key up front drops an attendee entry with the same address even when
    // that entry is not marked as self.
    if (f.organizer && f.organizer->is_self) seen.insert(participant_key(*f.organizer));
    OrderedJson guests = OrderedJson::array();
    for (const Participant* p : list) {
        const std::string key = participant_key(*p);
        // The key is recorded before the checks below, so someone who declined as an attendee does
        // not come back through the organizer entry.
        if (key.empty() || !seen.insert(key).second) continue;
        if (p->is_self || p->room_or_resource || p->status == ResponseStatus::declined) continue;
        OrderedJson record = guest_record(*p, names);
        if (record.empty()) continue;
        if (auto response = response_name(p->status)) record["response"] = *response;
        guests.push_back(std::move(record));
    }
    if (guests.empty()) return std::nullopt;
    return OrderedJson{{"guests", std::move(guests)}};
}

OrderedJson event_links(const EventFacts& f) {
    OrderedJson links = OrderedJson::array();
    if (!f.url.empty() && is_meeting_link(f.url)) links.push_back(f.url);
    std::vector<std::string> found = find_links(f.location, kLinkLimit);
    // The limit counts links found, before the meeting check. With 30 in the location, the notes
    // are asked for at most 2 more; with 32 they are not searched.
    if (found.size() < kLinkLimit) {
        auto more = find_links(f.notes, kLinkLimit - found.size());
        found.insert(found.end(), more.begin(), more.end());
    }
    // The size is tested again because the event's own URL may already be in the list: 1 plus 32
    // found would make 33.
    for (const auto& link : found)
        if (links.size() < kLinkLimit && is_meeting_link(link)) links.push_back(link);
    return links;
}

}  // namespace

const Participant* self_attendee(const EventFacts& facts) {
    // The pointer leads into facts.attendees, so it must not outlive the facts or a change to that
    // list.
    for (const auto& a : facts.attendees)
        if (a.is_self) return &a;
    return nullptr;
}

bool calendar_chosen(const nlohmann::json& choices, const std::string& id) {
    if (!choices.is_object()) return true;
    auto it = choices.find(id);
    // A calendar the choices do not mention is shown, so a new folder appears without being
    // switched on. Only false or 0 hides one.
    if (it == choices.end()) return true;
    if (it->is_boolean()) return it->get<bool>();
    if (it->is_number()) return it->get<double>() != 0;
    // Values the launcher never sends hide nothing.
    return true;
}

std::string event_time_text(const Occurrence& o, bool end) {
    if (o.all_day) return day_text(end ? o.end_day : o.start_day);
    return instant_text(end ? o.end : o.start);
}

OrderedJson detail_target(const LocalCalendar& calendar, const std::string& event_id, const Occurrence& o) {
    OrderedJson t;
    t["provider"] = "mac";
    t["calendarId"] = calendar.id();
    t["accountId"] = "this-mac";
    // This is the file stem that read_event_file takes, not the UID that the event itself carries.
    t["eventId"] = event_id;
    // Always an instant, even for an all-day event, whose own "occurrence" field in the feed is a
    // day such as 2024-05-01.
    t["occurrence"] = instant_text(o.start);
    return t;
}

OrderedJson local_calendar_feed(const FeedRequest& request) {
    std::error_code ec;
    // Listing the folder needs read permission and entering it needs execute permission. A root
    // that does not exist passes on and ends as "granted" with no calendars.
    if (fs::exists(request.root, ec) && ::access(request.root.c_str(), R_OK | X_OK) != 0)
        return OrderedJson{{"permission", "denied"}};
    auto listed = list_calendars(request.root);
    if (!listed) return OrderedJson{{"permission", "denied"}};

    OrderedJson out;
    out["permission"] = "granted";
    // Where this computer's calendars are read from, for a page that found none.
    out["folder"] = request.root.string();
    out["calendars"] = OrderedJson::array();
    out["events"] = OrderedJson::array();
    // These point into listed, which must stay unchanged until the loops below are done.
    std::vector<const LocalCalendar*> shown;
    for (const auto& c : *listed) {
        out["calendars"].push_back(calendar_entry(c));
        if (calendar_chosen(request.choices, c.id())) shown.push_back(&c);
    }
    // With nothing to show, neither the zone nor the contacts are touched. Past this point
    // request.zone must not be null.
    if (shown.empty()) return out;

    const date::time_zone& zone = *request.zone;
    const Window window = three_day_window(request.now, zone);
    auto names = ContactNames::open(request.contacts_root);
    ContactNames* resolver = names ? &*names : nullptr;

    // The start is kept beside the JSON because the written starts mix days and instants; sorting
    // needs one comparable value.
    struct Built {
        Instant start;
        OrderedJson event;
    };
    std::vector<Built> events;
    OrderedJson skipped = OrderedJson::array();
    ExpansionBudget budget(&request.stop);
    std::size_t feed_occurrences = 0, feed_bytes = 0;
    for (const LocalCalendar* calendar : shown) {
        EventFiles files = read_event_files(*calendar);
        auto skip = [&](const std::filesystem::path& path, const std::string& reason) {
            skipped.push_back(OrderedJson{{"file", calendar->folder_name + "/" + path.filename().string()}, {"reason", reason}});
        };
        for (const auto& s : files.skipped) skip(s.path, s.reason);
        for (const auto& file : files.files) {
            // Must come before the file is expanded, or it would run on what the previous file
            // left of its share.
            budget.begin_file();
            auto occurrences = occurrences_between(file, window.start, window.end, zone, budget, kFileOccurrences);
            if (!occurrences) {
                skip(file.path, occurrences.error().message);
                continue;
            }
            // With 1950 events kept, a file with 60 occurrences would make 2010 and is left out
            // whole; a later one with 40 still fits.
            if (feed_occurrences + occurrences->size() > kFeedOccurrences) {
                skip(file.path, kTooManyOccurrences);
                continue;
            }
            // Events of one file wait here until its size is known, so that it enters the feed
            // whole or not at all.
            std::vector<Built> file_events;
            std::size_t file_bytes = 0;
            for (const auto& o : *occurrences) {
                const EventFacts f = read_event_facts(o.event, *calendar);
                if (f.cancelled) continue;
                if (const Participant* self = self_attendee(f); self && self->status == ResponseStatus::declined) continue;
                // A private event keeps its title, times and flags, but its links and location are
                // blanked and the block below adds no targets, guests, purpose or response.
                const bool secret = is_private(f);
                const bool tentative = is_tentative(f);
                const int committed = !tentative && committed_base(f, *calendar) == 1 && !f.free ? 1 : 0;

                OrderedJson e;
                const char* uid = icalcomponent_get_uid(o.event);
                // An event without a UID falls back to the file's id, so the field is never empty
                // for a listed file.
                e["uid"] = uid && *uid ? std::string(uid) : file.event_id;
                e["occurrence"] = event_time_text(o, false);
                e["calendarIds"] = OrderedJson::array({calendar->id()});
                e["title"] = f.title;
                e["start"] = event_time_text(o, false);
                e["end"] = event_time_text(o, true);
                e["allDay"] = o.all_day;
                e["links"] = secret ? OrderedJson::array() : event_links(f);
                e["location"] = secret || f.location.empty() ? OrderedJson(nullptr) : OrderedJson(f.location);
                e["tentative"] = tentative;
                e["committed"] = committed;
                e["detailTargets"] = OrderedJson::array();
                e["editTargets"] = OrderedJson::array();
                if (!secret) {
                    e["detailTargets"].push_back(detail_target(*calendar, file.event_id, o));
                    if (request.editing && is_editable_event(f, *calendar)) {
                        OrderedJson edit = detail_target(*calendar, file.event_id, o);
                        edit["version"] = event_version(f, o);
                        edit["recurring"] = o.recurring ? 1 : 0;
                        edit["guests"] = event_has_guests(f);
                        e["editTargets"].push_back(std::move(edit));
                    }
                    if (auto people = participants(f, *calendar, resolver)) e["participants"] = std::move(*people);
                    if (auto purpose = meeting_purpose(f.notes)) e["purpose"] = *purpose;
                    if (const Participant* self = self_attendee(f))
                        if (auto response = response_name(self->status)) e["myResponse"] = *response;
                    if (f.organizer) e["selfOrganizer"] = f.organizer->is_self;
                }
                file_bytes += e.dump().size();
                file_events.push_back({o.start, std::move(e)});
            }
            // The size is that of the events as written out; the calendars list and the skipped
            // list are not counted. The reason given is the same as for too many occurrences.
            if (feed_bytes + file_bytes > kFeedAnswerBytes) {
                skip(file.path, kTooManyOccurrences);
                continue;
            }
            // Counts the events kept, so cancelled and declined occurrences use up none of the
            // feed's allowance.
            feed_occurrences += file_events.size();
            feed_bytes += file_bytes;
            for (auto& b : file_events) events.push_back(std::move(b));
        }
    }
    // Stable, so events with the same start stay in the order of calendar folder, then file name,
    // and do not change places between reads of the same files.
    std::stable_sort(events.begin(), events.end(), [](const Built& a, const Built& b) { return a.start < b.start; });
    for (auto& b : events) out["events"].push_back(std::move(b.event));
    if (!skipped.empty()) out["skipped"] = std::move(skipped);
    return out;
}

}  // namespace kova_desktop::utility::calendar
