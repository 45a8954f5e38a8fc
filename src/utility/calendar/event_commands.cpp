// Event details and changes from the launcher's agenda. The event's target
// names its provider: a workspace calendar's event goes to the workspace
// service, a local calendar's event is read or changed here.

#include <chrono>

#include "connection/workspace_request.hpp"
#include "main/app.hpp"
#include "main/command.hpp"
#include "runtime/deadline.hpp"
#include "utility/calendar/calendar_commands.hpp"
#include "utility/calendar/calendar_gate.hpp"
#include "utility/calendar/calendar_settings.hpp"
#include "utility/calendar/calendar_state.hpp"
#include "utility/calendar/contact_names.hpp"
#include "utility/calendar/event_change.hpp"
#include "utility/calendar/event_details.hpp"
#include "utility/calendar/service_paths.hpp"
#include "utility/utility_state.hpp"

namespace kova_desktop::utility::calendar {
namespace {

// org is used only for a workspace event and choices only for a local one. The target stays raw
// JSON because its provider decides which code reads it.
struct DetailsArgs {
    std::optional<std::string> org;
    Json target;
    std::optional<json::JsonMap> choices;
};
constexpr auto describe(json::Tag<DetailsArgs>) {
    return json::arguments<DetailsArgs>(json::field("org", &DetailsArgs::org), json::field("target", &DetailsArgs::target),
                                        json::field("choices", &DetailsArgs::choices));
}

// The target sits inside input, next to the action and the changes, so a workspace change can be
// relayed whole.
struct MutateArgs {
    std::optional<std::string> org;
    Json input;
};
constexpr auto describe(json::Tag<MutateArgs>) {
    return json::arguments<MutateArgs>(json::field("org", &MutateArgs::org), json::field("input", &MutateArgs::input));
}

// How long either handler waits for its local file work before it answers that the work was
// interrupted.
constexpr std::chrono::minutes kWorkLimit{2};

// Anything but an object with a string provider gives an empty string, which matches neither
// provider and so ends in the handlers' "Unknown calendar provider." answer.
std::string provider_of(const Json& target) {
    if (!target.is_object()) return {};
    auto it = target.find("provider");
    return it != target.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A workspace event: the request goes to the service as the launcher sent it.
CommandOutcome relay_to_service(CommandContext& call, const std::optional<std::string>& org, std::string_view action,
                                const Json& body) {
    // Each step returns its own error at once, so no request goes out without both a base path and
    // a session. The action "details" is posted to base + "/events/details". A missing org is
    // passed on as an empty string.
    const std::string base = KOVA_TRY(calendar_base_path(org.value_or("")));
    const auto session = KOVA_TRY(connection::require_session(call.app()));
    return Json(KOVA_TRY(connection::workspace_json(session, "POST", base + "/events/" + std::string(action), &body)));
}

// The launcher check comes first, for either provider. After it the provider picks the path: relay
// the bare target, or read the local calendars on a blocking thread.
CommandOutcome launcher_calendar_details(CommandContext& call, const DetailsArgs& args) {
    KOVA_TRY(require_calendar_launcher(call.app(), call.window_label()));
    const std::string provider = provider_of(args.target);
    if (provider == "google") return relay_to_service(call, args.org, "details", args.target);
    if (provider != "mac") return Error("Unknown calendar provider.");
    DetailsRequest request;
    request.root = local_calendars_root(call.app());
    request.contacts_root = ContactNames::default_root();
    request.target = args.target;
    // local_event_details rejects choices that are not an object, so a launcher that sent none
    // still needs an empty one here.
    request.choices = Json::object();
    if (args.choices)
        for (const auto& [id, value] : *args.choices) request.choices[id] = value;
    request.zone = local_zone();
    // The file read runs on the blocking pool, with its own copy of the request. The answer has
    // two layers: an empty outer one means the wait ended without a result, while the inner one
    // carries the sentence from local_event_details.
    auto answer = runtime::start_blocking(call.app().runtime().blocking(), [request] {
                      return local_event_details(request);
                  }).wait_until(std::chrono::steady_clock::now() + kWorkLimit);
    if (!answer) return Error("Calendar read interrupted.");
    return Json(KOVA_TRY(std::move(*answer)));
}

CommandOutcome launcher_calendar_mutate(CommandContext& call, const MutateArgs& args) {
    KOVA_TRY(require_calendar_launcher(call.app(), call.window_label()));
    // Points into args.input, and stays null when input is no object or has no target.
    const Json* target = nullptr;
    if (args.input.is_object())
        if (auto it = args.input.find("target"); it != args.input.end()) target = &*it;
    const std::string provider = target ? provider_of(*target) : std::string();
    if (provider == "google") return relay_to_service(call, args.org, "change", args.input);
    if (provider != "mac") return Error("Unknown calendar provider.");
    App& app = call.app();
    ChangeRequest request;
    request.root = local_calendars_root(app);
    request.input = args.input;
    request.zone = local_zone();
    auto answer = runtime::start_blocking(app.runtime().blocking(), [&app, request]() mutable -> Result<Json> {
                      auto* state = app.state<CalendarState>();
                      // Taken before the editing check and held until the change is written,
                      // because change_local_event expects its caller to hold it. Two changes
                      // therefore run one after the other, and the second sees the files as the
                      // first left them.
                      std::lock_guard hold(state->changes);
                      auto editing = calendar_editing(app, -1);
                      if (!editing || !*editing) return Error("Editing is off or calendar access has changed on this Mac.");
                      // Read once the lock is held, so time spent waiting for another change does
                      // not make it stale.
                      request.now = std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now());
                      return change_local_event(request);
                  }).wait_until(std::chrono::steady_clock::now() + kWorkLimit);
    if (!answer) return Error("Calendar change interrupted.");
    return Json(KOVA_TRY(std::move(*answer)));
}

}  // namespace

std::vector<CommandSpec> event_commands() {
    // Both commands share these needs; the mutate command takes its lock from CalendarState.
    const CommandOptions launcher{.states = {needs<UtilityState>("UtilityState"), needs<CalendarState>("CalendarState")}};
    return {
        command("launcher_calendar_details", Runs::task, &launcher_calendar_details, launcher),
        command("launcher_calendar_mutate", Runs::task, &launcher_calendar_mutate, launcher),
    };
}

}  // namespace kova_desktop::utility::calendar
