// Calendars and events.
// Not built yet: each command checks its arguments and answers that the
// feature is not available yet.

#include "main/command.hpp"
#include "main/features.hpp"

namespace kova_desktop {
namespace {

using namespace json::types;
using json::SchemaRef;

SchemaRef calendar_window() {
    static const SchemaRef schema =
        record("CalendarWindow", {{"start", any()}, {"end", any()}, {"timeZone", optional(text())}});
    return schema;
}

SchemaRef travel_mode() {
    static const SchemaRef schema = word("TravelMode", {"walking", "transit", "driving"});
    return schema;
}

}  // namespace

std::vector<CommandSpec> features::calendar() {
    return {
        not_available("launcher_calendar", Runs::task, {argument("org", text()), argument("range", calendar_window())},
                      "Calendar and mail are not available yet."),
        not_available("launcher_calendar_connect", Runs::task,
                      {argument("org", text()), argument("account", optional(text())),
                       argument("all", optional(boolean())), argument("contacts", optional(boolean()))},
                      "Calendar and mail are not available yet."),
        not_available(
            "launcher_calendar_details", Runs::task,
            {argument("org", optional(text())), argument("target", any()), argument("choices", optional(map()))},
            "Calendar and mail are not available yet."),
        not_available("launcher_calendar_disconnect", Runs::task,
                      {argument("org", text()), argument("account", optional(text()))},
                      "Calendar and mail are not available yet."),
        not_available("launcher_calendar_editing", Runs::task,
                      {argument("org", text()), argument("account", text()), argument("enabled", boolean())},
                      "Calendar and mail are not available yet."),
        not_available("launcher_calendar_manage_accounts", Runs::task, {}, "Calendar and mail are not available yet."),
        not_available("launcher_calendar_mutate", Runs::task,
                      {argument("org", optional(text())), argument("input", any())},
                      "Calendar and mail are not available yet."),
        not_available("launcher_calendar_travel", Runs::task,
                      {argument("origin", text()), argument("destination", text()), argument("arriveBy", time()),
                       argument("mode", travel_mode())},
                      "Calendar and mail are not available yet."),
        not_available("launcher_calendar_visibility", Runs::task, {argument("org", text()), argument("update", any())},
                      "Calendar and mail are not available yet."),
        not_available("launcher_mac_calendar", Runs::task,
                      {argument("requestAccess", boolean()), argument("choices", map())},
                      "Calendar and mail are not available yet."),
        not_available("launcher_mac_calendar_editing", Runs::main, {argument("enabled", optional(boolean()))},
                      "Calendar and mail are not available yet."),
        not_available("launcher_mac_calendar_settings", Runs::main, {}, "Calendar and mail are not available yet."),
    };
}

}  // namespace kova_desktop
