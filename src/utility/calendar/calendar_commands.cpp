// Calendars: the workspace's calendars through the workspace service, the
// user's local calendars, event details and changes for both, and travel
// time between meetings.

#include "main/features.hpp"
#include "utility/calendar/calendar_commands.hpp"

namespace kova_desktop {

std::vector<CommandSpec> features::calendar() {
    std::vector<CommandSpec> out;
    for (auto group : {utility::calendar::workspace_calendar_commands, utility::calendar::local_calendar_commands,
                       utility::calendar::event_commands, utility::calendar::travel_commands}) {
        auto specs = group();
        out.insert(out.end(), std::make_move_iterator(specs.begin()), std::make_move_iterator(specs.end()));
    }
    return out;
}

}  // namespace kova_desktop
