// Caffeinate from the launcher: start, status and stop requests.

#include <variant>

#include "main/app.hpp"
#include "main/command.hpp"
#include "main/features.hpp"
#include "utility/caffeinate/caffeinate_service.hpp"
#include "utility/caffeinate/caffeinate_state.hpp"
#include "utility/clipboard/watcher.hpp"
#include "utility/utility_state.hpp"

namespace kova_desktop {
namespace {

using utility::CaffeinateRequest;

struct StatusAction {};
struct StartAction {
    // Leaving this out and sending 0 mean the same: request_of turns a missing value into 0, which
    // starts a session without an end.
    std::optional<std::uint32_t> seconds;
};
struct StopAction {};
using RequestInput = std::variant<StatusAction, StartAction, StopAction>;

constexpr auto describe(json::Tag<StatusAction>) { return json::record<StatusAction>("status"); }
constexpr auto describe(json::Tag<StartAction>) {
    return json::record<StartAction>("start", json::field("seconds", &StartAction::seconds));
}
constexpr auto describe(json::Tag<StopAction>) { return json::record<StopAction>("stop"); }
// The names stand in the order of the alternatives in RequestInput, so a new action needs its
// entry at the same position in both.
constexpr std::string_view kActions[] = {"status", "start", "stop"};
constexpr auto describe(json::Tag<RequestInput>) { return json::tagged<RequestInput>("Request", "action", kActions); }

json::SchemaRef request_schema() { return json::schema_of<RequestInput>(); }

// The request as sent, checked against its schema before the body runs.
struct CaffeinateArgs {
    // Kept as plain JSON rather than as a RequestInput, because only_known_keys has to see the
    // keys that the conversion would let pass.
    Json input;
};
constexpr auto describe(json::Tag<CaffeinateArgs>) {
    return json::arguments<CaffeinateArgs>(json::field("input", &CaffeinateArgs::input, &request_schema));
}

// The schema reader lets unknown keys pass; a request names only its own.
Status only_known_keys(const Json& input) {
    // at() throws when the key is missing, so this relies on the schema check having already found
    // an action.
    const bool start = input.at("action") == "start";
    for (const auto& [key, value] : input.items()) {
        if (key == "action" || (start && key == "seconds")) continue;
        // For example, a stop request that also carries seconds is answered with "unknown field
        // `seconds`, there are no fields".
        return Error("unknown field `" + key + (start ? "`, expected `seconds`" : "`, there are no fields"));
    }
    return {};
}

CaffeinateRequest request_of(const RequestInput& input) {
    if (const auto* start = std::get_if<StartAction>(&input))
        return {CaffeinateRequest::Action::start, start->seconds.value_or(0)};
    if (std::holds_alternative<StopAction>(input)) return {CaffeinateRequest::Action::stop, 0};
    return {CaffeinateRequest::Action::status, 0};
}

Json status_json(const utility::CaffeinateStatus& status) {
    // The front end can tell three cases apart: null is off, an object with a null endsAt runs
    // until stopped, and an object with a number ends at that time.
    if (!status.on) return nullptr;
    Json out = Json::object();
    out["endsAt"] = status.ends_at ? Json(*status.ends_at) : Json(nullptr);
    return out;
}

CommandOutcome launcher_caffeinate(CommandContext& call, const CaffeinateArgs& args) {
    auto& utility = call.state<utility::UtilityState>();
    // Held until the function returns, so the launcher check, the request and the status in the
    // answer belong to one state of the session.
    auto locked = utility.caffeinate.lock();
    if (!locked) return Error("Caffeinate lock");
    if (call.window_label() != "launcher" || !utility.launcher_enabled.load(std::memory_order_relaxed))
        return Error("Enable the Kova launcher to use Caffeinate.");
    // Checked before the session is touched, so a request with a stray key neither starts nor
    // stops anything.
    KOVA_TRY(only_known_keys(args.input));
    const CaffeinateRequest request = request_of(json::convert<RequestInput>(args.input));
    auto status = utility::caffeinate_request(**locked, utility::display_sleep(call.app()), request,
                                              utility::caffeinate_clock_now());
    if (!status) return std::move(status).error();
    // The watcher keeps a timed session's status item and its end on time.
    if (request.action != CaffeinateRequest::Action::status) utility::wake_clipboard_watcher(call.app());
    return status_json(*status);
}

}  // namespace

std::vector<CommandSpec> features::caffeinate() {
    return {
        command("launcher_caffeinate", Runs::main, &launcher_caffeinate,
                {.states = {needs<utility::UtilityState>("UtilityState")}}),
    };
}

}  // namespace kova_desktop
