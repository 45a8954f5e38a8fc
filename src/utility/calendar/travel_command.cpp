// Travel time between two meetings. This desktop has no offline source of
// routes, so every well-formed request answers that there is no estimate
// (null), which the launcher shows as "Travel estimate unavailable".

#include "main/command.hpp"
#include "utility/calendar/calendar_commands.hpp"
#include "utility/calendar/calendar_gate.hpp"
#include "utility/settings/launcher_settings.hpp"
#include "utility/text/unicode_text.hpp"
#include "utility/utility_state.hpp"

namespace kova_desktop::utility::calendar {
namespace {

constexpr std::size_t kLocationLimit = 4096;

struct TravelArgs {
    std::string origin;
    std::string destination;
    std::int64_t arrive_by = 0;
    TravelMode mode = TravelMode::walking;
};
constexpr auto describe(json::Tag<TravelArgs>) {
    return json::arguments<TravelArgs>(json::field("origin", &TravelArgs::origin),
                                       json::field("destination", &TravelArgs::destination),
                                       json::field("arriveBy", &TravelArgs::arrive_by), json::field("mode", &TravelArgs::mode));
}

bool usable_location(const std::string& text) {
    return text.size() <= kLocationLimit && text.find('\0') == std::string::npos && !text::trim_white_space(text).empty();
}

CommandOutcome launcher_calendar_travel(CommandContext& call, const TravelArgs& args) {
    KOVA_TRY(require_calendar_launcher(call.app(), call.window_label()));
    if (!usable_location(args.origin) || !usable_location(args.destination)) return Error("Invalid meeting location.");
    return Json(nullptr);
}

}  // namespace

std::vector<CommandSpec> travel_commands() {
    return {command("launcher_calendar_travel", Runs::task, &launcher_calendar_travel,
                    {.states = {needs<UtilityState>("UtilityState")}})};
}

}  // namespace kova_desktop::utility::calendar
