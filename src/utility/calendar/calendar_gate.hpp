#pragma once
// The gate of every calendar command: only the launcher window may use the
// calendars, and only while the launcher is switched on.

#include <string_view>

#include "core/result.hpp"

namespace kova_desktop {
class App;
}

namespace kova_desktop::utility::calendar {

// Fails with "Open Calendar in the enabled launcher.".
Status require_calendar_launcher(App& app, std::string_view window_label);

}  // namespace kova_desktop::utility::calendar
