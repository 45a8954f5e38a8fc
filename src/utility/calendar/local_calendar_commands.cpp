// The local calendars in the launcher: the feed of today and the next two
// days, the switch that allows changing events from the launcher, and
// showing the calendars folder.

#include <chrono>

#include "main/app.hpp"
#include "main/command.hpp"
#include "runtime/deadline.hpp"
#include "utility/calendar/calendar_commands.hpp"
#include "utility/calendar/calendar_gate.hpp"
#include "utility/calendar/calendar_settings.hpp"
#include "utility/calendar/calendar_state.hpp"
#include "utility/calendar/local_feed.hpp"
#include "utility/utility_state.hpp"

namespace kova_desktop::utility::calendar {
namespace {

struct FeedArgs {
    bool request_access = false;
    json::JsonMap choices;
};
constexpr auto describe(json::Tag<FeedArgs>) {
    return json::arguments<FeedArgs>(json::field("requestAccess", &FeedArgs::request_access),
                                     json::field("choices", &FeedArgs::choices));
}

struct EditingArgs {
    std::optional<bool> enabled;
};
constexpr auto describe(json::Tag<EditingArgs>) {
    return json::arguments<EditingArgs>(json::field("enabled", &EditingArgs::enabled));
}

// Reading files of a few calendars takes far less; a read that does not
// end by then is reported as interrupted.
constexpr std::chrono::minutes kReadLimit{2};

CommandOutcome launcher_mac_calendar(CommandContext& call, const FeedArgs& args) {
    KOVA_TRY(require_calendar_launcher(call.app(), call.window_label()));
    // Local files need no permission prompt: asking for access reads as usual.
    FeedRequest request;
    request.root = local_calendars_root(call.app());
    request.contacts_root = ContactNames::default_root();
    request.choices = nlohmann::json::object();
    for (const auto& [id, value] : args.choices) request.choices[id] = value;
    request.editing = KOVA_TRY(calendar_editing(call.app(), -1));
    request.now = std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now());
    request.zone = local_zone();
    auto answer = runtime::start_blocking(call.app().runtime().blocking(), [request] {
                      return local_calendar_feed(request);
                  }).wait_until(std::chrono::steady_clock::now() + kReadLimit);
    if (!answer) {
        // Nobody waits for the read any more: it stops at its next step.
        request.stop.trigger();
        return Error("Calendar read interrupted.");
    }
    return std::move(*answer);
}

CommandOutcome launcher_mac_calendar_editing(CommandContext& call, const EditingArgs& args) {
    KOVA_TRY(require_calendar_launcher(call.app(), call.window_label()));
    const int mode = !args.enabled ? -1 : (*args.enabled ? 1 : 0);
    return Json(KOVA_TRY(calendar_editing(call.app(), mode)));
}

// Access to local calendars is the calendars folder's own: the launcher's
// permission button shows that folder.
CommandOutcome launcher_mac_calendar_settings(CommandContext& call) {
    KOVA_TRY(require_calendar_launcher(call.app(), call.window_label()));
    auto* opener = call.app().platform().opener.get();
    const auto root = local_calendars_root(call.app());
    std::error_code ec;
    const auto shown = std::filesystem::exists(root, ec) ? root : root.parent_path();
    if (!opener || !opener->open(shown.string())) return Error("Open Privacy & Security → Calendars in System Settings.");
    return Json(nullptr);
}

}  // namespace

std::vector<CommandSpec> local_calendar_commands() {
    const CommandOptions launcher{.states = {needs<UtilityState>("UtilityState"), needs<CalendarState>("CalendarState")}};
    return {
        command("launcher_mac_calendar", Runs::task, &launcher_mac_calendar, launcher),
        command("launcher_mac_calendar_editing", Runs::main, &launcher_mac_calendar_editing, launcher),
        command("launcher_mac_calendar_settings", Runs::main, &launcher_mac_calendar_settings, launcher),
    };
}

}  // namespace kova_desktop::utility::calendar
