/*
 * Runs one queue action for an Arena and answers with the resulting queue state. The queue lock is
 * taken twice: first to copy epoch and revision, then, after the session lookup and for an add a
 * request to the service, to compare them and change the book. A get returns without an event,
 * while an add or a remove is also announced to the windows.
 */
#include "utility/arena/arena_queue.hpp"

#include <nlohmann/json.hpp>

#include "connection/workspace_request.hpp"
#include "utility/arena/arena_rules.hpp"
#include "utility/arena/queues.hpp"

namespace kova_desktop::utility::arena {
namespace {

using Json = nlohmann::json;

// Only an Arena that is neither chosen nor cancelled takes a follow-up.
Status require_open_arena(const connection::WorkspaceSession& session, const std::string& id) {
    const Json answer = KOVA_TRY(connection::workspace_json(session, "GET", "/api/desktop-ai/arena/" + id));
    bool open = answer.is_object();
    if (open) {
        auto arena_id = answer.find("arenaId");
        auto chosen = answer.find("chosen");
        auto cancelled = answer.find("cancelled");
        // A null "chosen" or a false "cancelled" leaves the Arena open; a string or true closes
        // it.
        open = arena_id != answer.end() && *arena_id == id && (chosen == answer.end() || !chosen->is_string()) &&
               (cancelled == answer.end() || *cancelled != true);
    }
    if (!open) return Error("This Arena has closed. Send your question from the composer.");
    return {};
}

}  // namespace

Result<Json> run_arena_queue(App& app, const std::string& window_label, const std::string& id,
                             const QueueAction& action) {
    KOVA_TRY(require_arena_surface(app, window_label));
    KOVA_TRY(validate_arena_id(id));
    std::uint64_t epoch = 0;
    std::uint64_t revision = 0;
    {
        auto book = KOVA_TRY(lock_queues(app));
        epoch = book->session_epoch;
        revision = book->revision;
    }
    auto session = KOVA_TRY(connection::require_session(app));
    const auto* add = std::get_if<AddQueued>(&action);
    if (add) {
        KOVA_TRY(validate_arena_followup(add->text));
        // This request runs without the queue lock, so the book may change meanwhile.
        KOVA_TRY(require_open_arena(session, id));
    }

    auto book = KOVA_TRY(lock_queues(app));
    // A session change in between has emptied the book, so the action must not touch the new
    // session's queue.
    if (book->session_epoch != epoch) return Error(kSessionChanged);
    if (std::holds_alternative<GetQueued>(action)) return arena_queue_state(*book, id);
    if (add) {
        // Passing the copied revision makes a concurrent change visible: copied at 7 and now 8,
        // the add is refused.
        KOVA_TRY(queue_arena_followup(*book, id, add->text, window_label, revision));
    } else if (book->followups.erase(id) > 0) {
        book->revision += 1;
    }
    // Sent while the lock is held, so queue states leave in revision order.
    emit_arena_queue_update(app, id, *book);
    return arena_queue_state(*book, id);
}

}  // namespace kova_desktop::utility::arena
