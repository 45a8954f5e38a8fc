#pragma once
// The one lock of local calendar changes: a change and a switch of the
// editing setting never overlap. Recursive, since a change reads the
// switch while it holds the lock.

#include <mutex>

namespace kova_desktop::utility::calendar {

class CalendarState {
public:
    std::recursive_mutex changes;
};

}  // namespace kova_desktop::utility::calendar
