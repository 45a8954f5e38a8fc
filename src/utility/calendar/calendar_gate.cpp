/*
 * Lets a call through only from the window labelled "launcher" while the launcher is enabled; a
 * missing utility state counts as not enabled and gets the same refusal.
 */
#include "utility/calendar/calendar_gate.hpp"

#include "main/app.hpp"
#include "utility/utility_state.hpp"

namespace kova_desktop::utility::calendar {

Status require_calendar_launcher(App& app, std::string_view window_label) {
    const Error refused("Open Calendar in the enabled launcher.");
    if (window_label != "launcher") return refused;
    auto* state = app.state<UtilityState>();
    if (!state || !state->launcher_enabled.load(std::memory_order_relaxed)) return refused;
    return {};
}

}  // namespace kova_desktop::utility::calendar
