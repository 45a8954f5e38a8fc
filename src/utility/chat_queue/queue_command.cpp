// utility_chat_queue: reads and changes the follow-up queue of a running reply.

#include <nlohmann/json.hpp>

#include "main/command.hpp"
#include "main/features.hpp"
#include "utility/chat/chat_streams.hpp"
#include "utility/chat_queue/queue_action.hpp"
#include "utility/chat_queue/queue_runner.hpp"
#include "utility/chat_queue/queue_state.hpp"

namespace kova_desktop {
namespace {

struct QueueArgs {
    std::string request_id;
    utility::chat_queue::QueueAction input;
};
constexpr auto describe(json::Tag<QueueArgs>) {
    return json::arguments<QueueArgs>(json::field("requestId", &QueueArgs::request_id),
                                      json::field("input", &QueueArgs::input));
}

// Finds the reply, applies the action and sends out the new state, all under the replies lock,
// which is held until return. The reference to the reply is valid only under that lock.
CommandOutcome utility_chat_queue(CommandContext& call, const QueueArgs& args) {
    using namespace utility;
    if (call.window_label() != "chat" && call.window_label() != "launcher")
        return Error("Open Zazuv AR to queue a follow-up");
    const std::string& request_id = args.request_id;
    const chat_queue::QueueAction& action = args.input;

    auto* streams = call.app().state<chat::ChatStreams>();
    if (!streams) return Error("Chat lock");
    auto locked = streams->replies().lock();
    if (!locked) return std::move(locked).error();
    auto it = (*locked)->find(request_id);
    const bool is_get = std::holds_alternative<chat_queue::GetQueue>(action);
    // For a reply no longer registered, a read answers null, while a change is an error because
    // there is nothing left to queue behind.
    if (it == (*locked)->end()) {
        if (is_get) return Json(nullptr);
        return Error("This reply has ended. Send your question from the composer.");
    }
    chat::RunningReply& reply = it->second;
    // A read leaves before the action code, so it still works on a reply that is stopping, and it
    // neither raises the revision nor sends an event.
    if (is_get) return chat_queue::chat_queue_state(reply, request_id);

    auto applied = chat_queue::apply_chat_queue_action(reply, request_id, action);
    // A refused action leaves the revision as it was and sends nothing to the windows.
    if (!applied) return std::move(applied).error();
    // Only an add answers with a value. The runner takes this copy of the question and the
    // receiver, while the reply keeps its own copy for the state built below.
    if (applied->has_value()) {
        chat_queue::Queued& queued = **applied;
        chat_queue::spawn_chat_queue_runner(call.app(), call.window_label(), reply.origin, std::move(queued.question),
                                            std::move(queued.handover));
    }
    // Raised before the state is built, so the state describes the reply after the change.
    reply.revision += 1;
    Json state = chat_queue::chat_queue_state(reply, request_id);
    // Sent while the lock is held, so the states of one request leave in revision order.
    chat_queue::emit_chat_queue_state(call.app(), state);
    return state;
}

}  // namespace

std::vector<CommandSpec> features::chat_queue() { return {command("utility_chat_queue", Runs::task, &utility_chat_queue)}; }

}  // namespace kova_desktop
