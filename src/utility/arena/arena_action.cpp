/*
 * Sends one Arena action to the workspace service and, when the answer shows the Arena resolved,
 * takes its queued follow-up and tells the other surface. run_arena_action leads: it checks the
 * window and the id, marks a decision as being saved, sends the request through send_action or
 * send_rejudge, and then settles the queue. The queue book is shared with other calls, so its lock
 * is released before the request and taken again afterwards. The session epoch read at the start
 * shows whether the session changed meanwhile; if so, the answer is dropped.
 */
#include "utility/arena/arena_action.hpp"

#include <nlohmann/json.hpp>

#include "connection/workspace_request.hpp"
#include "utility/arena/arena_rules.hpp"
#include "utility/arena/queues.hpp"

namespace kova_desktop::utility::arena {
namespace {

using Json = nlohmann::json;

// The request of one action; the rejudge is sent on its own.
Result<Json> send_action(const connection::WorkspaceSession& session, const std::string& id, const ArenaAction& action) {
    const std::string base = "/api/desktop-ai/arena/" + id;
    return std::visit(
        [&](const auto& a) -> Result<Json> {
            using A = std::decay_t<decltype(a)>;
            if constexpr (std::is_same_v<A, GetArena>) {
                return connection::workspace_json(session, "GET", base);
            } else if constexpr (std::is_same_v<A, ReadJudgment>) {
                return connection::workspace_json(session, "GET", base + "/judgment");
            } else if constexpr (std::is_same_v<A, RecoverArena>) {
                // Here the id follows "request/" and does not stand in the Arena's place in the
                // path. The caller therefore reads the Arena's identifier from the answer, not
                // from this id.
                return connection::workspace_json(session, "GET", "/api/desktop-ai/arena/request/" + id);
            } else if constexpr (std::is_same_v<A, Vote>) {
                Json body{{"vote", a.vote}};
                return connection::workspace_json(session, "POST", base + "/vote", &body);
            } else if constexpr (std::is_same_v<A, Choose>) {
                Json body{{"side", a.side}};
                return connection::workspace_json(session, "POST", base + "/choose", &body);
            } else if constexpr (std::is_same_v<A, CancelArena>) {
                return connection::workspace_json(session, "POST", base + "/cancel");
            } else {
                // run_arena_action hands a Rejudge to send_rejudge, so it does not come this way.
                // A new kind of action without a branch of its own would end here too.
                return Error("Rejudge is sent on its own");
            }
        },
        action);
}

// A judge run may finish on the service after the wait here gave up; the
// judgment itself then shows whether this revision was applied.
Result<Json> send_rejudge(const connection::WorkspaceSession& session, const std::string& id, std::uint32_t revision,
                          std::chrono::milliseconds limit) {
    const std::string base = "/api/desktop-ai/arena/" + id;
    Json body{{"revision", revision}};
    auto sent = connection::workspace_request_with_timeout(session, "POST", base + "/rejudge", &body, limit);
    Error failure;
    if (sent) {
        auto decoded = connection::decode_workspace_response(*sent);
        if (decoded) return decoded;
        // A refusal such as status 409 is final and returned at once. Two cases go on to the check
        // below: a request that failed altogether, and a success status whose body could not be
        // decoded.
        if (sent->status < 200 || sent->status > 299) return decoded;  // the service's own refusal
        failure = std::move(decoded).error();
    } else {
        failure = std::move(sent).error();
    }
    // The judgment is only a second opinion. If it cannot be read or shows another revision, the
    // first failure is returned, not the one from this request.
    auto confirmed = connection::workspace_json(session, "GET", base + "/judgment");
    if (confirmed && confirmed->is_object()) {
        auto judgment = confirmed->find("judgment");
        if (judgment != confirmed->end() && judgment->is_object()) {
            auto applied = judgment->find("feedbackRevision");
            // The type test keeps a missing, negative or textual revision from counting as
            // applied. Comparing in 64 bits matters as well: cut to 32 bits, 4294967297 would pass
            // for revision 1.
            if (applied != judgment->end() && applied->is_number_unsigned() &&
                applied->get<std::uint64_t>() == revision)
                return confirmed;
        }
    }
    return failure;
}

// A "chosen" of null does not count, nor does a "cancelled" of false; an answer that is no object
// is never resolved.
bool is_resolved(const Json& answer) {
    if (!answer.is_object()) return false;
    auto chosen = answer.find("chosen");
    auto cancelled = answer.find("cancelled");
    return (chosen != answer.end() && chosen->is_string()) || (cancelled != answer.end() && *cancelled == true);
}

}  // namespace

Result<Json> run_arena_action(App& app, const std::string& window_label, const std::string& id,
                              const ArenaAction& action, std::chrono::milliseconds rejudge_limit) {
    KOVA_TRY(require_arena_surface(app, window_label));
    KOVA_TRY(validate_arena_id(id));
    const bool decision = is_decision(action);

    // The epoch is read before the session is fetched. A change between the two steps then shows
    // up as a different epoch later; read the other way round, it would go unnoticed.
    std::uint64_t epoch = 0;
    {
        auto book = KOVA_TRY(lock_queues(app));
        epoch = book->session_epoch;
    }
    auto session = KOVA_TRY(connection::require_session(app));

    if (decision) {
        auto book = KOVA_TRY(lock_queues(app));
        if (book->session_epoch != epoch) return Error(kSessionChanged);
        // Only an Arena with a queued follow-up has an entry to mark. While its flag is set, a
        // second decision from any window is refused; without an entry the decision simply goes
        // ahead.
        if (auto it = book->followups.find(id); it != book->followups.end()) {
            if (it->second.saving) return Error("An Arena decision is already being saved.");
            it->second.decider_label = window_label;
            it->second.saving = true;
        }
    }

    // No queue lock is held here, since a rejudge may wait as long as rejudge_limit.
    Result<Json> result = std::holds_alternative<Rejudge>(action)
                              ? send_rejudge(session, id, std::get<Rejudge>(action).revision, rejudge_limit)
                              : send_action(session, id, action);

    auto book = KOVA_TRY(lock_queues(app));
    if (book->session_epoch != epoch) return Error(kSessionChanged);
    // The flag is cleared after a failure too, so that the decision can be tried again. The entry
    // is looked up afresh because the queue may have changed while the lock was free.
    if (decision)
        if (auto it = book->followups.find(id); it != book->followups.end()) it->second.saving = false;
    // Failures, judge actions and answers of an unresolved Arena go back unchanged and leave the
    // follow-up queued.
    if (!result || is_judge_action(action) || !is_resolved(*result)) return result;

    Json answer = std::move(result).value();
    auto arena_id = answer.find("arenaId");
    if (arena_id == answer.end() || !arena_id->is_string()) return Error("Missing Arena identifier");
    const std::string resolved_id = arena_id->get<std::string>();
    auto taken = take_arena_followup(*book, resolved_id, window_label, decision);
    // A decision is announced even when no follow-up was waiting. A mere read announces only when
    // it took one, so repeated reads of a resolved Arena stay quiet.
    if (decision || taken) {
        emit_arena_queue_update(app, resolved_id, *book);
        auto conversation = answer.find("conversationId");
        Json resolved = Json::object();
        resolved["arenaId"] = resolved_id;
        resolved["conversationId"] = conversation == answer.end() ? Json(nullptr) : *conversation;
        // The calling window learns the outcome from the answer, so only the other surface gets
        // the event. The follow-up's content travels in the answer alone.
        app.events().emit_to({other_surface(window_label)}, "utility-arena-resolved", resolved);
        if (taken) answer["queuedFollowup"] = *taken;
    }
    return answer;
}

}  // namespace kova_desktop::utility::arena
