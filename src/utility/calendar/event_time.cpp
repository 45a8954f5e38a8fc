/*
 * Converts between wall-clock times, iCalendar times, instants and their written forms. Wall times
 * in a database zone go through zoned_instant, which settles hours that a clock change skips or
 * repeats, so the window and the events agree on such days. An iCalendar time is tried in a fixed
 * order: as a date, as UTC, by its zone name, by the file's own zone, and last as local time. The
 * parsers accept only the shape that their writing counterparts give.
 */
#include "utility/calendar/event_time.hpp"

#include "utility/local_time_zone.hpp"

#include <cstdio>
#include <cstdlib>

namespace kova_desktop::utility::calendar {
namespace {

using namespace std::chrono;

}  // namespace

const date::time_zone* local_zone() {
    if (const date::time_zone* zone = local_time_zone()) return zone;
    // The result is never null, as locate_zone throws when it finds nothing; the feed dereferences
    // the zone without a check.
    return date::locate_zone("UTC");
}

Instant zoned_instant(date::local_seconds local, const date::time_zone& zone) {
    // With clocks going from +1 to +2 hours at 02:00, 02:30 does not exist; taking off the old +1
    // gives 01:30 UTC, which reads 03:30 locally. A plain to_sys would throw for such a time.
    const date::local_info info = zone.get_info(local);
    // `first` is the offset in force before a change: the earlier reading of
    // a repeated hour, and the reading that moves a skipped time forward.
    return time_point_cast<milliseconds>(sys_seconds{local.time_since_epoch() - info.first.offset});
}

Window three_day_window(Instant now, const date::time_zone& zone) {
    const auto local_now = zone.to_local(now);
    const date::local_days today = date::floor<date::days>(local_now);
    // Three days are added to the local date, not 72 hours to the instant, so the window still
    // ends where a local day starts when a clock change makes it 71 or 73 hours long.
    return {zoned_instant(date::local_seconds{today}, zone), zoned_instant(date::local_seconds{today + date::days{3}}, zone)};
}

date::year_month_day ical_day(const icaltimetype& time) {
    return date::year{time.year} / date::month{static_cast<unsigned>(time.month)} / date::day{static_cast<unsigned>(time.day)};
}

Instant ical_instant(const icaltimetype& time, std::string_view tzid, icalcomponent* calendar,
                     const date::time_zone& local) {
    const date::local_days day{ical_day(time)};
    if (icaltime_is_date(time)) return zoned_instant(date::local_seconds{day}, local);
    const date::local_seconds wall = date::local_seconds{day} + hours{time.hour} + minutes{time.minute} + seconds{time.second};
    if (icaltime_is_utc(time)) return time_point_cast<milliseconds>(sys_seconds{wall.time_since_epoch()});
    if (!tzid.empty()) {
        try {
            // A name found in the database wins over a definition of the same name in the file.
            return zoned_instant(wall, *date::locate_zone(std::string(tzid)));
        } catch (const std::exception&) {
            // Not a database name: the file's own definition of the zone.
        }
        if (calendar) {
            if (icaltimezone* own = icalcomponent_get_timezone(calendar, std::string(tzid).c_str())) {
                // The zone is cleared on a copy so that own alone decides the offset. The calendar
                // component keeps ownership of own, so it is not freed here.
                icaltimetype plain = time;
                plain.zone = nullptr;
                return time_point_cast<milliseconds>(sys_seconds{seconds{icaltime_as_timet_with_zone(plain, own)}});
            }
        }
    }
    return zoned_instant(wall, local);
}

std::string instant_text(Instant at) {
    // Instant counts milliseconds, so %T writes three decimals and the text gets the 24 characters
    // parse_instant asks for; a coarser Instant would break that pair.
    return date::format("%FT%TZ", at);
}

std::optional<Instant> parse_instant(std::string_view text) {
    // 2024-05-01T09:30:00.000Z
    if (text.size() != 24 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':' ||
        text[19] != '.' || text[23] != 'Z')
        return std::nullopt;
    for (std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u, 11u, 12u, 14u, 15u, 17u, 18u, 20u, 21u, 22u})
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
    auto num = [&](std::size_t at, std::size_t n) {
        int v = 0;
        for (std::size_t i = 0; i < n; ++i) v = v * 10 + (text[at + i] - '0');
        return v;
    };
    const date::year_month_day ymd{date::year{num(0, 4)}, date::month{static_cast<unsigned>(num(5, 2))},
                                   date::day{static_cast<unsigned>(num(8, 2))}};
    const int h = num(11, 2), m = num(14, 2), s = num(17, 2), ms = num(20, 3);
    // ok() refuses days such as 30 February; hour 24 and second 60 are refused as well.
    if (!ymd.ok() || h > 23 || m > 59 || s > 59) return std::nullopt;
    return Instant{date::sys_days{ymd}.time_since_epoch() + hours{h} + minutes{m} + seconds{s} + milliseconds{ms}};
}

std::string day_text(const date::year_month_day& day) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02u", static_cast<int>(day.year()), static_cast<unsigned>(day.month()),
                  static_cast<unsigned>(day.day()));
    return buffer;
}

std::optional<date::year_month_day> parse_day(std::string_view text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    int y = 0, m = 0, d = 0;
    for (std::size_t i = 0; i < 10; ++i) {
        if (i == 4 || i == 7) continue;
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
    }
    y = std::atoi(std::string(text.substr(0, 4)).c_str());
    m = std::atoi(std::string(text.substr(5, 2)).c_str());
    d = std::atoi(std::string(text.substr(8, 2)).c_str());
    const date::year_month_day ymd{date::year{y}, date::month{static_cast<unsigned>(m)}, date::day{static_cast<unsigned>(d)}};
    if (!ymd.ok() || day_text(ymd) != text) return std::nullopt;
    return ymd;
}

icaltimetype ical_date_of(const date::year_month_day& day) {
    icaltimetype t = icaltime_null_date();
    t.year = static_cast<int>(day.year());
    t.month = static_cast<int>(static_cast<unsigned>(day.month()));
    t.day = static_cast<int>(static_cast<unsigned>(day.day()));
    t.is_date = 1;
    return t;
}

icaltimetype ical_utc_of(Instant at) {
    // iCalendar times hold whole seconds. floor goes to the earlier second before 1970 too, so
    // -0.5 s becomes -1 s and not 0.
    const auto secs = floor<seconds>(at);
    return icaltime_from_timet_with_zone(secs.time_since_epoch().count(), 0, icaltimezone_get_utc_timezone());
}

}  // namespace kova_desktop::utility::calendar
