// Commands of the workspace chat: the reply stream, cancelling, and reading
// conversations and accounts from the service.

#include <nlohmann/json.hpp>

#include "connection/fetch_workspaces.hpp"
#include "connection/workspace_request.hpp"
#include "main/command.hpp"
#include "main/common_arguments.hpp"
#include "main/features.hpp"
#include "utility/chat/annotate.hpp"
#include "utility/chat/chat_input.hpp"
#include "utility/chat/chat_streams.hpp"
#include "utility/chat/start_workspace_chat.hpp"
#include "utility/utility_state.hpp"

namespace kova_desktop {
namespace {

using utility::chat::ChatStreams;

// A missing state counts as disabled, so callers need no separate check.
bool launcher_enabled(CommandContext& call) {
    auto* state = call.app().state<utility::UtilityState>();
    return state && state->launcher_enabled.load();
}

// The id is appended to a request path, so slashes, dots, percent signs and the like are refused,
// and the length is limited to 120 bytes.
bool valid_conversation_id(const std::string& id) {
    if (id.size() > 120) return false;
    for (char c : id) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!ok) return false;
    }
    return true;
}

struct StreamArgs {
    utility::chat::ChatInput input;
    Channel on_event;
};
constexpr auto describe(json::Tag<StreamArgs>) {
    return json::arguments<StreamArgs>(json::field("input", &StreamArgs::input),
                                       json::field("onEvent", &StreamArgs::on_event));
}

struct CancelInput {
    std::string request_id;
};
constexpr auto describe(json::Tag<CancelInput>) {
    return json::record<CancelInput>("CancelInput", json::field("requestId", &CancelInput::request_id));
}

CommandOutcome utility_chat_stream(CommandContext& call, const StreamArgs& args) {
    return utility::chat::start_workspace_chat(call.app(), call.window_label(), args.input, args.on_event);
}

// Stops the local stream first and then tells the service. The order lets a running reply stop
// here even when Launcher is disabled, no session exists or the service cannot be reached.
CommandOutcome utility_chat_cancel(CommandContext& call, const InputArgs<CancelInput>& args) {
    const std::string& request_id = args.input.request_id;
    {
        // The block limits how long the replies lock is held: it is released before the network
        // request below.
        auto* streams = call.app().state<ChatStreams>();
        if (!streams) return Error("Chat lock");
        auto locked = streams->replies().lock();
        if (!locked) return std::move(locked).error();
        // An id that is not registered is no error; the service is still told unless the request
        // is a local one.
        auto it = (*locked)->find(request_id);
        if (it != (*locked)->end() && it->second.stop) {
            auto stop = std::move(it->second.stop);
            stop.send(false);
        }
    }
    // Local requests end here, before the Launcher and session checks, and nothing is posted for
    // them.
    if (utility::chat::is_local_request(request_id)) return Json(nullptr);
    if (!launcher_enabled(call)) return Error("Enable Launcher in Desktop settings");
    auto session = connection::require_session(call.app());
    if (!session) return std::move(session).error();
    Json body{{"requestId", request_id}};
    auto answer = connection::workspace_json(*session, "POST", "/api/desktop-ai/cancel", &body);
    if (!answer) return std::move(answer).error();
    return Json(nullptr);
}

// Passes the service's answer on unchanged, whether it is the list or an error.
CommandOutcome utility_chat_list(CommandContext& call) {
    if (!launcher_enabled(call)) return Error("Enable Launcher in Desktop settings");
    auto session = connection::require_session(call.app());
    if (!session) return std::move(session).error();
    return connection::workspace_json(*session, "GET", "/api/desktop-ai/conversations");
}

CommandOutcome utility_chat_get(CommandContext& call, const InputArgs<IdInput>& args) {
    const std::string& id = args.input.id;
    // Checked before the session is fetched, so a malformed id causes no request.
    if (!valid_conversation_id(id)) return Error("Invalid conversation");
    if (!launcher_enabled(call)) return Error("Enable Launcher in Desktop settings");
    auto session = connection::require_session(call.app());
    if (!session) return std::move(session).error();
    auto conversation = connection::workspace_json(*session, "GET", "/api/desktop-ai/conversations/" + id);
    if (!conversation) return std::move(conversation).error();
    // The service's copy is completed with what is known locally; if that step fails, the command
    // fails as well.
    return utility::chat::annotate_conversation(call.app(), std::move(conversation).value());
}

// Errors here are objects holding a serialized account status, not plain text as in the other
// commands. A disabled Launcher is put into the same form, so the page reads one shape for both
// cases.
CommandOutcome utility_accounts(CommandContext& call) {
    if (!launcher_enabled(call))
        return CommandError::object(connection::serialize_account_status({false, "Enable Launcher in Desktop settings"}));
    auto answer = connection::fetch_workspaces(call.app());
    // The fetch answers either a status, which means failure, or the JSON to return.
    if (auto* status = std::get_if<connection::AccountStatus>(&answer))
        return CommandError::object(connection::serialize_account_status(*status));
    return std::get<Json>(std::move(answer));
}

}  // namespace

// Registers the handlers above under the names the pages call. All run as tasks, since they may
// wait for locks or for the network.
std::vector<CommandSpec> features::chat() {
    return {
        command("utility_accounts", Runs::task, &utility_accounts),
        command("utility_chat_cancel", Runs::task, &utility_chat_cancel),
        command("utility_chat_get", Runs::task, &utility_chat_get),
        command("utility_chat_list", Runs::task, &utility_chat_list),
        command("utility_chat_stream", Runs::task, &utility_chat_stream),
    };
}

}  // namespace kova_desktop
