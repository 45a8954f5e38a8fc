#pragma once
// Times of local calendar events: turning iCalendar date-times (UTC, with a
// zone name, floating, or dates) into instants through the time-zone
// database, the window of today and the next two days, and the two written
// forms the launcher reads: the instant (2024-05-01T09:30:00.000Z) and the
// day (2024-05-01).

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include <date/tz.h>
#include <libical/ical.h>

namespace kova_desktop::utility::calendar {

using Instant = std::chrono::sys_time<std::chrono::milliseconds>;

// The user's zone: TZ when it names a zone, else the system's.
const date::time_zone* local_zone();

// [start of today, start of the day three days later) in `zone`.
struct Window {
    Instant start;
    Instant end;
};
Window three_day_window(Instant now, const date::time_zone& zone);

// The instant of a wall-clock time in `zone`; a time inside a forward jump
// is read with the offset before the jump, a repeated hour as its first
// occurrence.
Instant zoned_instant(date::local_seconds local, const date::time_zone& zone);

// An iCalendar time as an instant. `tzid` is the TZID parameter (empty for
// UTC or floating times); names the database does not know are looked up in
// the file's own VTIMEZONE (`calendar`). Dates and floating times are read
// in `local`.
Instant ical_instant(const icaltimetype& time, std::string_view tzid, icalcomponent* calendar,
                     const date::time_zone& local);

std::string instant_text(Instant at);
// Parses exactly the instant form (milliseconds and "Z" required).
std::optional<Instant> parse_instant(std::string_view text);
std::string day_text(const date::year_month_day& day);
// Parses exactly "YYYY-MM-DD" that writes back unchanged.
std::optional<date::year_month_day> parse_day(std::string_view text);

// The calendar day of an iCalendar DATE value.
date::year_month_day ical_day(const icaltimetype& time);
icaltimetype ical_date_of(const date::year_month_day& day);
icaltimetype ical_utc_of(Instant at);

}  // namespace kova_desktop::utility::calendar
