/*
 * Expands the events of one file into the occurrences that touch a time window.
 * occurrences_between splits the events into masters and overrides, collects the start dates of
 * each master, turns them into occurrences and swaps in an override where one matches. A used
 * override is erased from the map and whatever remains there is added at the end, so the masters
 * have to be handled first. Starts, exclusions and overrides are matched as instants, which lets
 * values written in different zones agree. find_occurrence runs the same expansion on a two-second
 * window.
 */
#include "utility/calendar/occurrences.hpp"

#include <algorithm>
#include <map>
#include <memory>
#include <set>

#include "utility/calendar/rule_search.hpp"

namespace kova_desktop::utility::calendar {
namespace {

using namespace std::chrono;

// A series of daily events since 1900 stays well below this.
constexpr int kMaxRuleSteps = 100000;

constexpr const char* kUnsupportedRule = "repeat rule not supported";
constexpr const char* kTooManySteps = "repeats too often to read";
// A window of a few days holds far fewer occurrences of anything a person
// can attend; finding one occurrence never needs more.
constexpr std::size_t kMostToFindOne = 1000;

// Frees the iterator on every way out of the rule loop, the early error returns included.
struct RecurIteratorFree {
    void operator()(icalrecur_iterator* i) const { icalrecur_iterator_free(i); }
};
using RecurIterator = std::unique_ptr<icalrecur_iterator, RecurIteratorFree>;

// What the occurrences of one event share: the start moves from one to the next, while the zone,
// length and day count are taken from here.
struct Timing {
    icaltimetype start{};
    std::string tzid;
    bool all_day = false;
    // Timed events: the length; all-day events: the number of days.
    milliseconds length{0};
    int days = 1;
};

// Times as written, with no zone attached: UTC stays UTC, every other time
// is read through its TZID by ical_instant.
icaltimetype written_time(icaltimetype t) {
    if (!icaltime_is_utc(t)) t.zone = nullptr;
    return t;
}

// DTEND wins over DURATION when both are present. An all-day event from 3 May with DTEND 5 May
// gets days = 2, since DTEND names the day after the last.
Timing timing_of(icalcomponent* event, icalcomponent* calendar, const date::time_zone& local) {
    Timing out;
    icalproperty* start = icalcomponent_get_first_property(event, ICAL_DTSTART_PROPERTY);
    out.start = written_time(icalproperty_get_dtstart(start));
    out.tzid = tzid_of(start);
    out.all_day = icaltime_is_date(out.start);
    icalproperty* end = icalcomponent_get_first_property(event, ICAL_DTEND_PROPERTY);
    icalproperty* duration = icalcomponent_get_first_property(event, ICAL_DURATION_PROPERTY);
    if (out.all_day) {
        if (end) {
            const icaltimetype e = icalproperty_get_dtend(end);
            out.days = static_cast<int>((date::sys_days{ical_day(e)} - date::sys_days{ical_day(out.start)}).count());
        } else if (duration) {
            // Whole days only: 36 hours are 129600 seconds, which gives 1.
            out.days = icaldurationtype_as_int(icalproperty_get_duration(duration)) / 86400;
        }
        // An end on or before the first day gives zero or fewer days; the event still fills its
        // first day.
        out.days = std::max(out.days, 1);
        return out;
    }
    const Instant begins = ical_instant(out.start, out.tzid, calendar, local);
    if (end) {
        const Instant ends = ical_instant(written_time(icalproperty_get_dtend(end)), tzid_of(end), calendar, local);
        out.length = std::max(milliseconds{0}, ends - begins);
    } else if (duration) {
        out.length = std::max(milliseconds{0}, milliseconds{seconds{icaldurationtype_as_int(icalproperty_get_duration(duration))}});
    }
    return out;
}

Occurrence occurrence_at(icalcomponent* event, icalcomponent* master, const Timing& timing, icaltimetype start,
                         icalcomponent* calendar, const date::time_zone& local) {
    Occurrence o;
    o.event = event;
    o.master = master;
    o.all_day = timing.all_day;
    o.start = ical_instant(start, timing.tzid, calendar, local);
    if (o.all_day) {
        o.start_day = ical_day(start);
        o.end_day = date::year_month_day{date::sys_days{o.start_day} + date::days{timing.days}};
        // Midnight is looked up in the local zone from the calendar day, not reached by adding 24
        // hours per day, so the end stays right across a clock change.
        o.end = zoned_instant(date::local_seconds{date::local_days{o.end_day}}, local);
    } else {
        o.end = o.start + timing.length;
    }
    return o;
}

bool overlaps(const Occurrence& o, Instant from, Instant to) {
    // An event without length that starts exactly at `from` would fail the general test, as its
    // end is not after `from`; a point in time therefore has its own test.
    if (o.start == o.end) return o.start >= from && o.start < to;
    return o.start < to && o.end > from;
}

bool has_rules(icalcomponent* event) {
    return icalcomponent_get_first_property(event, ICAL_RRULE_PROPERTY) ||
           icalcomponent_get_first_property(event, ICAL_RDATE_PROPERTY);
}

std::string uid_of(icalcomponent* event) {
    const char* uid = icalcomponent_get_uid(event);
    return uid ? uid : "";
}

}  // namespace

std::string tzid_of(icalproperty* property) {
    if (!property) return {};
    icalparameter* p = icalproperty_get_first_parameter(property, ICAL_TZID_PARAMETER);
    const char* id = p ? icalparameter_get_tzid(p) : nullptr;
    return id ? id : "";
}

Result<std::vector<Occurrence>> occurrences_between(const EventFile& file, Instant from, Instant to,
                                                    const date::time_zone& local, ExpansionBudget& budget,
                                                    std::size_t most) {
    icalcomponent* calendar = file.calendar.get();
    std::vector<icalcomponent*> masters;
    std::map<std::string, std::map<Instant, icalcomponent*>> overrides;  // uid -> original start -> event
    for (icalcomponent* e = icalcomponent_get_first_component(calendar, ICAL_VEVENT_COMPONENT); e;
         e = icalcomponent_get_next_component(calendar, ICAL_VEVENT_COMPONENT)) {
        icalproperty* rid = icalcomponent_get_first_property(e, ICAL_RECURRENCEID_PROPERTY);
        if (!rid) {
            masters.push_back(e);
            continue;
        }
        const Instant original =
            ical_instant(written_time(icalproperty_get_recurrenceid(rid)), tzid_of(rid), calendar, local);
        // When two overrides share a UID and an original start, the later one in the file stays.
        overrides[uid_of(e)][original] = e;
    }

    std::map<std::string, icalcomponent*> master_of;
    for (icalcomponent* m : masters) master_of.emplace(uid_of(m), m);

    std::vector<Occurrence> out;
    auto keep = [&](Occurrence o) {
        if (overlaps(o, from, to)) out.push_back(std::move(o));
    };
    for (icalcomponent* master : masters) {
        const Timing timing = timing_of(master, calendar, local);
        const bool series = has_rules(master);
        // A reference into the map, so an override erased below is also gone for the final loop. A
        // UID without overrides gets an empty entry here, which that loop passes over.
        auto& own_overrides = overrides[uid_of(master)];

        std::set<Instant> excluded;
        for (icalproperty* p = icalcomponent_get_first_property(master, ICAL_EXDATE_PROPERTY); p;
             p = icalcomponent_get_next_property(master, ICAL_EXDATE_PROPERTY))
            excluded.insert(ical_instant(written_time(icalproperty_get_exdate(p)), tzid_of(p), calendar, local));

        // The event's own start is an occurrence even if the rule does not give it; when the rule
        // gives it too, `seen` drops the second.
        std::vector<icaltimetype> starts{timing.start};
        for (icalproperty* p = icalcomponent_get_first_property(master, ICAL_RDATE_PROPERTY); p;
             p = icalcomponent_get_next_property(master, ICAL_RDATE_PROPERTY)) {
            const icaldatetimeperiodtype extra = icalproperty_get_rdate(p);
            if (!icaltime_is_null_time(extra.time)) starts.push_back(written_time(extra.time));
        }
        for (icalproperty* p = icalcomponent_get_first_property(master, ICAL_RRULE_PROPERTY); p;
             p = icalcomponent_get_next_property(master, ICAL_RRULE_PROPERTY)) {
            const RuleSearch search(icalproperty_get_rrule(p));
            if (!search.usable()) return Error(kUnsupportedRule);
            RecurIterator steps(icalrecur_iterator_new(search.stepped(), timing.start));
            if (!steps) continue;
            int counted = 0;
            // Stepping begins at the start of the series, not at `from`: earlier dates count
            // towards COUNT, and an occurrence that began earlier may still reach into the window.
            // At this cap the rule ends with the dates found so far, while a spent budget fails
            // the whole file.
            for (int i = 0; i < kMaxRuleSteps; ++i) {
                if (!budget.step()) return Error(kTooManySteps);
                const icaltimetype next = icalrecur_iterator_next(steps.get());
                if (icaltime_is_null_time(next)) break;
                // The iterator gives dates in rising order, so no later one can start inside the
                // window.
                if (ical_instant(next, timing.tzid, calendar, local) >= to) break;
                // A date the filters reject has used up a step of the budget but does not count
                // towards COUNT.
                if (!search.admits(next)) continue;
                starts.push_back(next);
                // count() is 0 when libical applies COUNT itself. With a count of 3 and every
                // second date admitted, the loop ends at the sixth step, not the third.
                if (search.count() && ++counted >= search.count()) break;
            }
        }

        std::set<Instant> seen;
        for (const icaltimetype& start : starts) {
            if (out.size() > most) return Error(kTooManyOccurrences);
            Occurrence o = occurrence_at(master, master, timing, start, calendar, local);
            if (excluded.count(o.start) || !seen.insert(o.start).second) continue;
            o.recurring = series;
            o.original = start;
            o.original_tzid = timing.tzid;
            // Found by its original start but kept or dropped by its own times: an occurrence
            // moved out of the window disappears although its original date lies inside.
            if (auto changed = own_overrides.find(o.start); changed != own_overrides.end()) {
                icalcomponent* event = changed->second;
                Occurrence replaced = occurrence_at(event, master, timing_of(event, calendar, local),
                                                    timing_of(event, calendar, local).start, calendar, local);
                replaced.recurring = true;
                replaced.is_override = true;
                replaced.original = start;
                replaced.original_tzid = timing.tzid;
                own_overrides.erase(changed);
                keep(std::move(replaced));
                continue;
            }
            keep(std::move(o));
        }
    }
    // Overrides whose series is not in this file, or that stand for no
    // date of their series, are events of their own.
    for (auto& [uid, by_start] : overrides) {
        // An occurrence moved into the window from a later date also arrives here, because the
        // rule loop stopped at `to` before reaching its original start.
        for (auto& [original, event] : by_start) {
            const Timing timing = timing_of(event, calendar, local);
            auto series = master_of.find(uid);
            Occurrence o = occurrence_at(event, series == master_of.end() ? nullptr : series->second, timing,
                                         timing.start, calendar, local);
            icalproperty* rid = icalcomponent_get_first_property(event, ICAL_RECURRENCEID_PROPERTY);
            o.recurring = true;
            o.is_override = true;
            o.original = written_time(icalproperty_get_recurrenceid(rid));
            o.original_tzid = tzid_of(rid);
            keep(std::move(o));
        }
    }
    // The check in the loop runs before an occurrence is added, so the last one and the leftover
    // overrides are covered here.
    if (out.size() > most) return Error(kTooManyOccurrences);
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
    return out;
}

std::optional<Occurrence> find_occurrence(const EventFile& file, Instant start, const date::time_zone& local) {
    ExpansionBudget budget;
    // The window has to end after `start`, since its end is excluded. Longer events already under
    // way overlap it too, hence the exact comparison below.
    auto all = occurrences_between(file, start - seconds{1}, start + seconds{1}, local, budget, kMostToFindOne);
    if (!all) return std::nullopt;
    std::optional<Occurrence> found;
    for (auto& o : *all) {
        if (o.start != start) continue;
        if (found) return std::nullopt;
        found = std::move(o);
    }
    return found;
}

}  // namespace kova_desktop::utility::calendar
