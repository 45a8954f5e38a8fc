#pragma once
// The occurrences of the events of one file in a time range: a series is
// expanded by its rules and extra dates, less its excluded dates, and an
// occurrence that was changed on its own (an override with a RECURRENCE-ID)
// replaces the one it stands for.

#include <optional>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "utility/calendar/event_time.hpp"
#include "utility/calendar/expansion_budget.hpp"
#include "utility/calendar/local_calendars.hpp"

namespace kova_desktop::utility::calendar {

struct Occurrence {
    icalcomponent* event = nullptr;   // the VEVENT that describes this occurrence
    icalcomponent* master = nullptr;  // the series it belongs to; null for a lone override
    Instant start{};
    Instant end{};
    bool all_day = false;
    date::year_month_day start_day{};  // all-day events: first day
    date::year_month_day end_day{};    // all-day events: the day after the last day
    bool recurring = false;  // part of a series, or changed on its own
    bool is_override = false;
    // The original start as the series writes it, for a RECURRENCE-ID.
    icaltimetype original{};
    std::string original_tzid;
};

// Occurrences overlapping [from, to), ordered by start. Fails with the
// reason to show for the file when a repeat rule cannot be read safely, the
// budget ran out on it, or the window holds more than `most` occurrences
// (kTooManyOccurrences).
inline constexpr const char* kTooManyOccurrences = "too many occurrences";
Result<std::vector<Occurrence>> occurrences_between(const EventFile& file, Instant from, Instant to,
                                                    const date::time_zone& local, ExpansionBudget& budget,
                                                    std::size_t most);

// The one occurrence of the file whose start is exactly `start`; none when
// there is none or more than one.
std::optional<Occurrence> find_occurrence(const EventFile& file, Instant start, const date::time_zone& local);

// The TZID parameter of a property ("" when absent).
std::string tzid_of(icalproperty* property);

}  // namespace kova_desktop::utility::calendar
