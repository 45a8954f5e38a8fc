// Arena comparisons in workspace chat: the stream of one comparison, actions
// on an Arena, its queued follow-up, and the judge's rubric.

#include <nlohmann/json.hpp>

#include "connection/session_memory.hpp"
#include "main/command.hpp"
#include "main/features.hpp"
#include "runtime/stop_signal.hpp"
#include "utility/arena/arena_action.hpp"
#include "utility/arena/arena_inputs.hpp"
#include "utility/arena/arena_queue.hpp"
#include "utility/arena/arena_rubric.hpp"
#include "utility/arena/arena_rules.hpp"
#include "utility/arena/arena_transport.hpp"
#include "utility/arena/queues.hpp"
#include "utility/chat/chat_input.hpp"

namespace kova_desktop {
namespace {

using namespace utility::arena;

// The members are bound to the page's argument names by describe below; a renamed argument has to
// change there as well. The same holds for the other argument types here.
struct ActionArgs {
    std::string id;
    ArenaAction input;
};
constexpr auto describe(json::Tag<ActionArgs>) {
    return json::arguments<ActionArgs>(json::field("id", &ActionArgs::id), json::field("input", &ActionArgs::input));
}

struct QueueArgs {
    std::string id;
    QueueAction input;
};
constexpr auto describe(json::Tag<QueueArgs>) {
    return json::arguments<QueueArgs>(json::field("id", &QueueArgs::id), json::field("input", &QueueArgs::input));
}

struct RubricArgs {
    std::string account_id;
    RubricAction input;
};
// The page sends "accountId", while the member is account_id; this is the one place that joins the
// two.
constexpr auto describe(json::Tag<RubricArgs>) {
    return json::arguments<RubricArgs>(json::field("accountId", &RubricArgs::account_id),
                                       json::field("input", &RubricArgs::input));
}

// The stream's events travel through on_event while the command runs, so its final answer carries
// no events.
struct StreamArgs {
    utility::chat::ChatInput input;
    Channel on_event;
};
constexpr auto describe(json::Tag<StreamArgs>) {
    return json::arguments<StreamArgs>(json::field("input", &StreamArgs::input),
                                       json::field("onEvent", &StreamArgs::on_event));
}

// No check is made here: run_arena_action tests the calling window and the id itself before it
// sends anything.
CommandOutcome utility_arena_action(CommandContext& call, const ActionArgs& args) {
    return run_arena_action(call.app(), call.window_label(), args.id, args.input);
}

CommandOutcome utility_arena_queue(CommandContext& call, const QueueArgs& args) {
    return run_arena_queue(call.app(), call.window_label(), args.id, args.input);
}

CommandOutcome utility_arena_rubric(CommandContext& call, const RubricArgs& args) {
    return run_arena_rubric(call.app(), call.window_label(), args.account_id, args.input);
}

// Raises the stream's stop signal on a session change (and at exit);
// removes both hooks on every path.
class StopHooks {
public:
    // Each hook keeps its own copy of the signal, and so does the stream, which relies on copies
    // raising one common signal. Either state may be absent; its hook is then left out.
    StopHooks(App& app, runtime::StopSignal stop)
        : memory_(app.state<connection::SessionMemory>()), queues_(app.state<Queues>()) {
        if (memory_) session_id_ = memory_->on_session_changed([stop]() mutable { stop.trigger(); });
        if (queues_) exit_id_ = queues_->exiting().on_stop([stop]() mutable { stop.trigger(); });
    }
    // The same null tests as in the constructor decide what is removed, so an id is used only if
    // it was handed out. Without the removal, a hook would stay registered for every stream that
    // has ended.
    ~StopHooks() {
        if (memory_) memory_->forget_session_listener(session_id_);
        if (queues_) queues_->exiting().forget(exit_id_);
    }
    // A copy would remove the same two hooks a second time, and the first removal would silence a
    // stream that is still running.
    StopHooks(const StopHooks&) = delete;
    StopHooks& operator=(const StopHooks&) = delete;

private:
    // Borrowed from the application, which must keep both alive until the stream's command has
    // returned.
    connection::SessionMemory* memory_;
    Queues* queues_;
    std::uint64_t session_id_ = 0;
    std::uint64_t exit_id_ = 0;
};

CommandOutcome utility_arena_stream(CommandContext& call, const StreamArgs& args) {
    KOVA_TRY(require_arena_surface(call.app(), call.window_label()));
    runtime::StopSignal stop;
    // Registered before the stream starts and removed when this function returns, so a session
    // change at any moment of the race reaches the signal.
    StopHooks hooks(call.app(), stop);
    const Channel& channel = args.on_event;
    // The relay refers to the channel inside args and may be used only during this call. A failed
    // send becomes an error, which is how the stream learns that nobody is listening.
    ArenaRelay relay = [&channel](const Json& event) -> Status {
        if (!channel.try_send(event)) return Error("Arena window closed");
        return {};
    };
    ArenaOutcome outcome = race_arena_stream(call.app(), args.input, relay, stop);
    // Tested before the result, so a stopped stream answers with the session error whatever the
    // result holds. A stop raised by the exit hook gives the same answer.
    if (outcome.stopped) return Error(kSessionChanged);
    if (!outcome.result) return std::move(outcome.result);
    return Json(nullptr);
}

}  // namespace

// All four run as tasks: an action or a stream waits for the service, a rejudge for up to 75
// seconds by default.
std::vector<CommandSpec> features::arena() {
    return {
        command("utility_arena_action", Runs::task, &utility_arena_action),
        command("utility_arena_queue", Runs::task, &utility_arena_queue),
        command("utility_arena_rubric", Runs::task, &utility_arena_rubric),
        command("utility_arena_stream", Runs::task, &utility_arena_stream),
    };
}

}  // namespace kova_desktop
