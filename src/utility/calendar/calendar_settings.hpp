#pragma once
// The settings of the local calendars, kept in the launcher's settings
// table: whether events may be changed from the launcher, and the folder
// that holds the calendars.

#include <filesystem>
#include <optional>

#include "core/result.hpp"

namespace kova_desktop {
class App;
}

namespace kova_desktop::utility::calendar {

// Editing is on unless it was switched off. -1 only reads; 0 switches it
// off, 1 on. Holds the change lock while it works. Fails only when the
// settings store cannot be reached.
Result<bool> calendar_editing(App& app, int mode);

// The calendars folder: the "calendarFolder" setting, else the XDG default.
std::filesystem::path local_calendars_root(App& app);

}  // namespace kova_desktop::utility::calendar
