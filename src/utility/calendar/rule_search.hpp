#pragma once
// Repeat rules as libical searches them, made safe to step through. libical
// looks for a rule's next date inside one call, step by step until a date
// passes every filter or its calendar runs out (centuries ahead): a rule
// whose filters never or rarely match, such as every second of 31 February,
// holds that one call for hours. So the filters that only narrow a rule's
// dates (those RFC 5545 names "limit" for the rule's frequency) are taken
// out of the rule handed to libical and checked here, after each step, and
// COUNT is counted here over the dates that pass. Every call into libical
// then answers at once, and the caller bounds the steps.

#include <libical/ical.h>

#include <vector>

namespace kova_desktop::utility::calendar {

class RuleSearch {
public:
    explicit RuleSearch(const icalrecurrencetype& rule);

    // False when the rule cannot be searched safely (a sub-daily rule whose
    // BYSETPOS would apply to dates it filters): no dates come from it.
    bool usable() const { return usable_; }
    // The rule for libical's iterator: without the filters checked here and
    // without COUNT when any filter was taken out.
    const icalrecurrencetype& stepped() const { return stepped_; }
    // Whether a date the iterator gave passes the filters taken out.
    bool admits(const icaltimetype& date) const;
    // How many dates the rule gives in all; 0: no count.
    int count() const { return count_; }

private:
    icalrecurrencetype stepped_{};
    bool usable_ = true;
    int count_ = 0;
    std::vector<int> months_, month_days_, year_days_, hours_, minutes_, seconds_;
    std::vector<short> days_;  // libical's encoded BYDAY values
};

}  // namespace kova_desktop::utility::calendar
