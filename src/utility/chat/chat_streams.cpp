/*
 * Tracks running replies in one locked map: registering adds an entry and returns its guard, other
 * calls reach the entry by request id, and releasing the guard removes it. Stopping a reply only
 * sends a signal through its one-shot sender; the entry stays until the guard is released. Release
 * also decides what becomes of a queued follow-up.
 */
#include "utility/chat/chat_streams.hpp"

#include <nlohmann/json.hpp>

#include "utility/chat/chat_cancel.hpp"
#include "utility/chat_queue/queue_state.hpp"

namespace kova_desktop::utility::chat {
namespace {

ChatStreams* streams_of(App& app) { return app.state<ChatStreams>(); }

}  // namespace

// An id shorter than six characters is compared as it is and does not match.
bool is_local_request(std::string_view request_id) { return request_id.substr(0, 6) == "local_"; }

Result<ChatStreamGuard> register_chat_stream(App& app, std::string request_id, ReplyOrigin origin) {
    auto* streams = streams_of(app);
    if (!streams) return Error("Chat lock");
    auto locked = KOVA_TRY(streams->replies().lock());
    auto& map = *locked;
    // An id is taken only while its reply is registered; after the release it can be used again.
    if (map.count(request_id)) return Error("This request is already running");
    auto [tx, rx] = runtime::OneShot<bool>::make();
    RunningReply reply;
    reply.stop = std::move(tx);
    reply.origin = std::move(origin);
    map.emplace(request_id, std::move(reply));
    return ChatStreamGuard(app, std::move(request_id), std::move(rx));
}

namespace {
// Runs the change on the guard's entry while the lock is held; an entry that is no longer there
// counts as success. The guard must not have been released, because release clears the pointer
// that app() dereferences.
template <class F>
Status with_entry(ChatStreamGuard& guard, F&& change) {
    auto* streams = streams_of(guard.app());
    if (!streams) return Error("Chat lock");
    auto locked = KOVA_TRY(streams->replies().lock());
    auto it = locked->find(guard.request_id());
    if (it != locked->end()) change(it->second);
    return {};
}
}  // namespace

Status set_chat_stream_conversation(ChatStreamGuard& guard, const std::string& conversation_id) {
    return with_entry(guard, [&](RunningReply& reply) { reply.conversation_id = conversation_id; });
}

Status mark_chat_stream_ended(ChatStreamGuard& guard) {
    return with_entry(guard, [](RunningReply& reply) { reply.ended = true; });
}

void finish_chat_stream(ChatStreamGuard& guard, std::string conversation_id) {
    guard.set_handover(std::move(conversation_id));
    guard.release();
}

void ChatStreamGuard::release() {
    if (!app_) return;
    // Clearing app_ first makes the destructor's call return at once after an explicit release.
    App& app = *std::exchange(app_, nullptr);
    auto* streams = streams_of(app);
    if (!streams) return;
    auto locked = streams->replies().lock();
    if (!locked) return;
    auto& map = **locked;
    auto it = map.find(request_id_);
    if (it == map.end()) return;
    RunningReply entry = std::move(it->second);
    map.erase(it);
    if (!entry.queued) return;

    QueuedFollowUp follow_up = std::move(*entry.queued);
    entry.queued.reset();
    // The emptied queue is a new state with its own number: an entry at revision 3 is reported as
    // 4.
    entry.revision += 1;
    Json state = chat_queue::chat_queue_state(entry, request_id_);
    // A stop uses up the sender and leaves it empty, so the follow-up then stays unsent even with
    // a hand-over conversation, unless the reply is marked as steering.
    bool send = handover_.has_value() && (static_cast<bool>(entry.stop) || entry.steering);
    if (send) {
        chat_queue::emit_chat_queue_state(app, state);
        follow_up.reply.send(*handover_);
    } else {
        // The question travels with the state because its entry has already been erased.
        state["unsent"] = chat_queue::queued_question_json(follow_up.question);
        chat_queue::emit_chat_queue_state(app, state);
        // Dropping the sender tells the runner that nothing will be sent.
    }
    // The lock is held until here so that queue states leave in revision order.
}

void stop_workspace_chat_streams(App& app) {
    auto* streams = streams_of(app);
    if (!streams) return;
    auto locked = streams->replies().lock();
    if (!locked) return;
    for (auto& [id, reply] : **locked) {
        if (is_local_request(id)) continue;
        // With the queue emptied here, the later release returns before it emits a state.
        reply.queued.reset();
        if (reply.stop) reply.stop.send(false);
    }
}

void stop_all_chat_streams(App& app) {
    std::vector<std::string> remote;
    {
        auto* streams = streams_of(app);
        if (!streams) return;
        auto locked = streams->replies().lock();
        if (!locked) return;
        for (auto& [id, reply] : **locked) {
            reply.queued.reset();
            if (reply.stop) reply.stop.send(false);
            if (!is_local_request(id)) remote.push_back(id);
        }
    }
    // The block above has ended, so the lock is free again when the cancel is started. Local
    // replies get only the stop signal.
    if (!remote.empty()) spawn_post_chat_cancel(app, std::move(remote));
}

// The ids are copied, so the set is a snapshot that can be out of date once the lock is released.
Result<std::unordered_set<std::string>> registered_request_ids(App& app) {
    auto* streams = streams_of(app);
    if (!streams) return Error("Chat lock");
    auto locked = KOVA_TRY(streams->replies().lock());
    std::unordered_set<std::string> ids;
    for (const auto& [id, reply] : *locked) ids.insert(id);
    return ids;
}

}  // namespace kova_desktop::utility::chat
