// The iCalendar reader and the expansion of recurring events, on arbitrary
// files. A text is a calendar or a reason; a calendar's occurrences in a
// three-day window (across a change to summer time) come out ordered by
// start, each overlapping the window, and the first is found again by its
// start unless another shares it.

#include <cstddef>
#include <cstdint>
#include <string>

#include <date/tz.h>

#include "fuzz_check.hpp"
#include "utility/calendar/expansion_budget.hpp"
#include "utility/calendar/local_calendars.hpp"
#include "utility/calendar/occurrences.hpp"

using namespace kova_desktop;
using namespace kova_desktop::utility::calendar;

namespace {

bool overlaps(const Occurrence& o, Instant from, Instant to) {
    if (o.start == o.end) return o.start >= from && o.start < to;
    return o.start < to && o.end > from;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const date::time_zone* const zone = date::locate_zone("Europe/Berlin");
    auto calendar = parse_calendar_text(std::string(reinterpret_cast<const char*>(data), size));
    if (!calendar) {
        FUZZ_REQUIRE(!calendar.error().message.empty());
        return 0;
    }
    const EventFile file{"event", "/nonexistent/event.ics", std::move(calendar).value()};
    const Instant from = date::sys_days(date::year(2024) / 3 / 30);
    const Instant to = from + date::days(3);

    // A step budget as small as one file's share of a read keeps each run short.
    ExpansionBudget budget(nullptr, 100'000);
    const auto expanded = occurrences_between(file, from, to, *zone, budget, 500);
    if (!expanded) {
        FUZZ_REQUIRE(!expanded.error().message.empty());
        return 0;
    }
    const auto& found = *expanded;
    FUZZ_REQUIRE(found.size() <= 500);
    for (std::size_t i = 0; i < found.size(); ++i) {
        FUZZ_REQUIRE(found[i].event != nullptr);
        FUZZ_REQUIRE(overlaps(found[i], from, to));
        if (i > 0) FUZZ_REQUIRE(found[i - 1].start <= found[i].start);
    }
    // Each search expands the file again: the first occurrence is enough.
    if (!found.empty()) {
        const bool shared = found.size() > 1 && found[1].start == found[0].start;
        const auto again = find_occurrence(file, found[0].start, *zone);
        if (again) FUZZ_REQUIRE(again->start == found[0].start);
        else FUZZ_REQUIRE(shared || found[0].start < from || found[0].end < found[0].start);
    }
    return 0;
}
