// Travel time between two meetings, estimated by the route and search
// services that the user's settings name; without them there is no
// estimate (null), which the launcher shows as "Travel estimate unavailable".

#include "main/command.hpp"
#include "utility/calendar/calendar_commands.hpp"
#include "utility/calendar/calendar_gate.hpp"
#include "utility/calendar/travel_estimate.hpp"
#include "utility/capture/blocking_task.hpp"
#include "utility/settings/launcher_settings.hpp"
#include "utility/settings/settings_store.hpp"
#include "utility/text/unicode_text.hpp"
#include "utility/utility_state.hpp"

namespace kova_desktop::utility::calendar {
namespace {

constexpr std::size_t kLocationLimit = 4096;

struct TravelArgs {
    std::string origin;
    std::string destination;
    // Milliseconds since 1970; estimate_travel gives null when this is not later than the present.
    std::int64_t arrive_by = 0;
    TravelMode mode = TravelMode::walking;
};
constexpr auto describe(json::Tag<TravelArgs>) {
    return json::arguments<TravelArgs>(json::field("origin", &TravelArgs::origin),
                                       json::field("destination", &TravelArgs::destination),
                                       json::field("arriveBy", &TravelArgs::arrive_by), json::field("mode", &TravelArgs::mode));
}

// The limit counts bytes, so text outside ASCII reaches it with fewer characters. Trimming serves
// the emptiness test alone: a location that passes is sent on with its outer white space.
bool usable_location(const std::string& text) {
    return text.size() <= kLocationLimit && text.find('\0') == std::string::npos && !text::trim_white_space(text).empty();
}

// Both addresses stay empty when the state is missing or the store cannot be locked.
// estimate_travel answers null for an empty address, so such trouble shows up as no estimate, not
// as an error.
TravelServices travel_services(App& app) {
    TravelServices services;
    if (auto* utility = app.state<UtilityState>()) {
        // The lock lasts for the two reads and has ended before the search and route requests
        // start.
        if (auto db = utility->store.lock()) {
            services.route = read_setting(**db, kRouteServiceSetting, "");
            services.search = read_setting(**db, kSearchServiceSetting, "");
        }
    }
    return services;
}

CommandOutcome launcher_calendar_travel(CommandContext& call, const TravelArgs& args) {
    KOVA_TRY(require_calendar_launcher(call.app(), call.window_label()));
    if (!usable_location(args.origin) || !usable_location(args.destination)) return Error("Invalid meeting location.");
    const TravelServices services = travel_services(call.app());
    // The estimate waits on up to three HTTP requests, so it runs on the blocking pool. The job
    // holds its own copies of services and args and does not refer to this call's frame. A null
    // estimate is a successful answer; the sentence below is for a job that never answered.
    auto estimate = KOVA_TRY(capture::on_blocking_pool<Json>(
        call.app(),
        [services, args]() -> Result<Json> {
            return estimate_travel(services, args.origin, args.destination, args.arrive_by, args.mode);
        },
        "Travel estimate interrupted."));
    return estimate;
}

}  // namespace

std::vector<CommandSpec> travel_commands() {
    return {command("launcher_calendar_travel", Runs::task, &launcher_calendar_travel,
                    {.states = {needs<UtilityState>("UtilityState")}})};
}

}  // namespace kova_desktop::utility::calendar
