/*
 * Reads and switches local event editing and finds the calendars folder, both from the settings
 * table. A switch takes the change lock before the store lock; code that needs both must keep that
 * order or risk a deadlock.
 */
#include "utility/calendar/calendar_settings.hpp"

#include "main/app.hpp"
#include "utility/calendar/calendar_state.hpp"
#include "utility/calendar/local_calendars.hpp"
#include "utility/settings/settings_store.hpp"
#include "utility/utility_state.hpp"

namespace kova_desktop::utility::calendar {
namespace {

// Stored the other way round from the answer: mode 0 writes "true" here, and calendar_editing then
// returns false.
constexpr std::string_view kReadOnlyKey = "KovaCalendarReadOnly";
constexpr std::string_view kFolderKey = "calendarFolder";

}  // namespace

Result<bool> calendar_editing(App& app, int mode) {
    auto* state = app.state<CalendarState>();
    auto* utility = app.state<UtilityState>();
    if (!state || !utility) return Error("Utility storage lock");
    std::lock_guard hold(state->changes);
    auto db = utility->store.lock();
    if (!db) return Error("Utility storage lock");
    if (mode >= 0) KOVA_TRY(write_setting(**db, kReadOnlyKey, mode == 0 ? "true" : "false"));
    return !setting_flag(**db, kReadOnlyKey, false);
}

std::filesystem::path local_calendars_root(App& app) {
    std::optional<std::string> setting;
    // Without a reachable store the setting stays unset, and calendars_root decides on the folder.
    if (auto* utility = app.state<UtilityState>())
        if (auto db = utility->store.lock()) setting = read_setting(**db, kFolderKey, "");
    return calendars_root(setting);
}

}  // namespace kova_desktop::utility::calendar
