// Commands of the saved session and the welcome view's session word.

#include <variant>

#include "connection/fetch_workspaces.hpp"
#include "login/saved_session.hpp"
#include "main/command.hpp"
#include "main/features.hpp"

namespace kova_desktop {
namespace {

CommandOutcome utility_restore_session(CommandContext& call) { return login::restore_saved_session(call.app()); }

CommandOutcome utility_unlock_session(CommandContext& call) { return login::unlock_saved_session(call.app()); }

CommandOutcome utility_sign_out(CommandContext& call) { return login::forget_saved_session(call.app()); }

CommandOutcome utility_session_status(CommandContext& call) { return login::session_in_memory(call.app()); }

// "connected", "locked", "missing" or "expired": the saved session restored
// quietly, then one request to the service when a session is ready.
CommandOutcome welcome_session_status(CommandContext& call) {
    auto saved = login::restore_saved_session(call.app());
    if (!saved) return std::move(saved).error();
    if (*saved != "ready") return Json(*saved);
    auto workspaces = connection::fetch_workspaces(call.app());
    if (std::holds_alternative<Json>(workspaces)) return Json("connected");
    const auto& status = std::get<connection::AccountStatus>(workspaces);
    if (status.expired) return Json("expired");
    return Error(status.message);
}

}  // namespace

std::vector<CommandSpec> features::session() {
    return {
        command("utility_restore_session", Runs::task, &utility_restore_session),
        command("utility_session_status", Runs::main, &utility_session_status),
        command("utility_sign_out", Runs::task, &utility_sign_out),
        command("utility_unlock_session", Runs::task, &utility_unlock_session),
        command("welcome_session_status", Runs::task, &welcome_session_status),
    };
}

}  // namespace kova_desktop
