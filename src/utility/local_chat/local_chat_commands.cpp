// Commands of chat with a model server on this machine.

#include <chrono>

#include <nlohmann/json.hpp>

#include "main/command.hpp"
#include "main/common_arguments.hpp"
#include "main/features.hpp"
#include "runtime/deadline.hpp"
#include "utility/chat/annotate.hpp"
#include "utility/local_chat/local_input.hpp"
#include "utility/local_chat/local_store_gate.hpp"
#include "utility/local_chat/server/discover_servers.hpp"
#include "utility/local_chat/server/model_list.hpp"
#include "utility/local_chat/start_local_chat.hpp"
#include "utility/local_chat/store/local_chat_store.hpp"
#include "utility/utility_state.hpp"

namespace kova_desktop {
namespace {

using namespace utility::local_chat;

// Both members are read by name from the call's arguments: "input" holds the whole chat request,
// "onEvent" the channel that receives the turn's events.
struct StreamArgs {
    LocalInput input;
    Channel on_event;
};
constexpr auto describe(json::Tag<StreamArgs>) {
    return json::arguments<StreamArgs>(json::field("input", &StreamArgs::input),
                                       json::field("onEvent", &StreamArgs::on_event));
}

struct PortArgs {
    std::uint16_t port = 0;
};
constexpr auto describe(json::Tag<PortArgs>) { return json::arguments<PortArgs>(json::field("port", &PortArgs::port)); }

// The store gate comes first, so a switched-off launcher or an unusable store is reported before
// any child process is started.
CommandOutcome utility_local_servers(CommandContext& call) {
    KOVA_TRY(require_local_store(call.app()));
    // The lister is a child process: waiting for it must not hold a task thread.
    auto processes = call.app().platform().processes;
    // A platform without process support gives the same sentence as a search that failed, so the
    // caller has one case to handle.
    if (!processes) return Error("Local server discovery failed");
    // The search runs on the blocking pool and the lambda holds its own copy of the pointer.
    // Deadline::max() means that this wait sets no time limit of its own; any limit has to come
    // from the search.
    auto ports = runtime::start_blocking(call.app().runtime().blocking(),
                                         [processes] { return discover_local_servers(*processes); })
                     .wait_until(runtime::Deadline::max());
    if (!ports) return Error("Local server discovery failed");
    return Json(*ports);
}

// A failed gate or a failed fetch ends the command with that error; otherwise the answer is the
// list of models served on the given port.
CommandOutcome utility_local_models(CommandContext& call, const PortArgs& args) {
    KOVA_TRY(require_local_store(call.app()));
    auto models = KOVA_TRY(fetch_local_models(call.app().platform().loopback_listeners.get(), args.port));
    return Json(models);
}

CommandOutcome utility_local_chat_stream(CommandContext& call, const StreamArgs& args) {
    return start_local_chat(call.app(), call.window_label(), args.input, args.on_event);
}

// Reads the store under its lock; the lock is released before anything else.
template <class Read>
Result<Json> read_store(App& app, Read&& read) {
    // Missing state and a switched-off launcher give the same sentence, and both are tested before
    // the lock is tried.
    auto* state = app.state<utility::UtilityState>();
    if (!state || !state->launcher_enabled.load()) return Error("Enable Launcher in Desktop settings");
    auto locked = state->store.lock();
    if (!locked) return Error("Utility storage lock");
    // The guard lives until this function returns, so the read runs wholly under the lock. Its
    // result must own its data, because the connection may not be used afterwards.
    return read(**locked);
}

// Works in two steps: the conversation is loaded under the store lock, then annotated once
// read_store has returned and the lock is free again. Moving the annotation into the lambda would
// hold the lock for longer.
CommandOutcome utility_local_chat_get(CommandContext& call, const InputArgs<IdInput>& args) {
    auto conversation = KOVA_TRY(read_store(
        call.app(), [&](utility::store::Connection& db) { return load_local_conversation(db, args.input.id); }));
    return utility::chat::annotate_conversation(call.app(), std::move(conversation));
}

CommandOutcome utility_local_chat_list(CommandContext& call) {
    return read_store(call.app(), [](utility::store::Connection& db) { return list_local_conversations(db); });
}

}  // namespace

// The two store reads are registered to run on main, while the commands that deal with child
// processes or a model server run as tasks.
std::vector<CommandSpec> features::local_chat() {
    return {
        command("utility_local_chat_get", Runs::main, &utility_local_chat_get),
        command("utility_local_chat_list", Runs::main, &utility_local_chat_list),
        command("utility_local_chat_stream", Runs::task, &utility_local_chat_stream),
        command("utility_local_models", Runs::task, &utility_local_models),
        command("utility_local_servers", Runs::task, &utility_local_servers),
    };
}

}  // namespace kova_desktop
