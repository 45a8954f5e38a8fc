#include "utility/calendar/rule_search.hpp"

#include <algorithm>

namespace kova_desktop::utility::calendar {
namespace {

constexpr short kEnd = ICAL_RECURRENCE_ARRAY_MAX;

bool present(const short* values) { return values[0] != kEnd; }

// Moves a BY part out of the rule into `kept`.
template <std::size_t N, class Decode>
void take(short (&values)[N], std::vector<int>& kept, Decode decode) {
    for (std::size_t i = 0; i < N && values[i] != kEnd; ++i) kept.push_back(decode(values[i]));
    values[0] = kEnd;
}
int as_is(short v) { return v; }

bool listed(const std::vector<int>& values, int value) {
    return values.empty() || std::find(values.begin(), values.end(), value) != values.end();
}

// A day of the month or year, counted from its start (1) or its end (-1).
bool listed_from_either_end(const std::vector<int>& values, int position, int length) {
    if (values.empty()) return true;
    for (int v : values)
        if (v == position || v == position - length - 1) return true;
    return false;
}

bool weekday_listed(const std::vector<short>& days, const icaltimetype& date) {
    if (days.empty()) return true;
    const int weekday = icaltime_day_of_week(date);  // 1 is Sunday, as libical counts
    const int length = icaltime_days_in_month(date.month, date.year);
    for (short encoded : days) {
        if (static_cast<int>(icalrecurrencetype_day_day_of_week(encoded)) != weekday) continue;
        const int position = icalrecurrencetype_day_position(encoded);
        if (position == 0) return true;
        // A numbered weekday (2MO, -1FR) names its place in the month.
        const int from_start = (date.day - 1) / 7 + 1;
        const int from_end = (length - date.day) / 7 + 1;
        if (position == from_start || position == -from_end) return true;
    }
    return false;
}

}  // namespace

RuleSearch::RuleSearch(const icalrecurrencetype& rule) : stepped_(rule) {
    const icalrecurrencetype_frequency freq = rule.freq;
    const bool sub_daily = freq == ICAL_SECONDLY_RECURRENCE || freq == ICAL_MINUTELY_RECURRENCE ||
                           freq == ICAL_HOURLY_RECURRENCE;
    const bool limits_month = freq != ICAL_YEARLY_RECURRENCE;
    const bool limits_days = sub_daily || freq == ICAL_DAILY_RECURRENCE;  // BYMONTHDAY and BYDAY
    const bool limits_year_days = sub_daily;
    const bool limits_hour = sub_daily;
    const bool limits_minute = freq == ICAL_SECONDLY_RECURRENCE || freq == ICAL_MINUTELY_RECURRENCE;
    const bool limits_second = freq == ICAL_SECONDLY_RECURRENCE;

    const bool narrows = (limits_month && present(rule.by_month)) ||
                         (limits_days && (present(rule.by_month_day) || present(rule.by_day))) ||
                         (limits_year_days && present(rule.by_year_day)) || (limits_hour && present(rule.by_hour)) ||
                         (limits_minute && present(rule.by_minute)) || (limits_second && present(rule.by_second));
    if (!narrows) return;
    if (present(rule.by_set_pos)) {
        // BYSETPOS picks among the dates that pass every filter, so the
        // filters cannot move out. A daily or longer rule is searched by
        // libical whole (each of its searches ends within its own calendar
        // bound); a sub-daily one could search for hours.
        usable_ = !sub_daily;
        return;
    }
    if (limits_month) take(stepped_.by_month, months_, [](short v) { return icalrecurrencetype_month_month(v); });
    if (limits_days) {
        take(stepped_.by_month_day, month_days_, as_is);
        for (std::size_t i = 0; i < ICAL_BY_DAY_SIZE && stepped_.by_day[i] != kEnd; ++i) days_.push_back(stepped_.by_day[i]);
        stepped_.by_day[0] = kEnd;
    }
    if (limits_year_days) take(stepped_.by_year_day, year_days_, as_is);
    if (limits_hour) take(stepped_.by_hour, hours_, as_is);
    if (limits_minute) take(stepped_.by_minute, minutes_, as_is);
    if (limits_second) take(stepped_.by_second, seconds_, as_is);
    count_ = rule.count;
    stepped_.count = 0;
}

bool RuleSearch::admits(const icaltimetype& date) const {
    return listed(months_, date.month) &&
           listed_from_either_end(month_days_, date.day, icaltime_days_in_month(date.month, date.year)) &&
           listed_from_either_end(year_days_, icaltime_day_of_year(date), icaltime_days_in_year(date.year)) &&
           weekday_listed(days_, date) && listed(hours_, date.hour) && listed(minutes_, date.minute) &&
           listed(seconds_, date.second);
}

}  // namespace kova_desktop::utility::calendar
