/*
 * Answers a mail request from the launcher, either from the local cache or by asking the workspace
 * service. A request first passes a window check and then obtains a session. A cached read goes
 * straight to the store, while the other kinds queue for a turn, call the service, and check the
 * reply before parsing it. The session cookie ties the steps together: it keys the sealed cache
 * row, and it is compared again after the network call so that a reply is dropped once the session
 * is seen to have changed. Store access goes through one helper that holds the store lock for a
 * single operation.
 */
#include "utility/mail/launcher_mail.hpp"

#include <optional>

#include "connection/workspace_request.hpp"
#include "connection/workspace_session.hpp"
#include "login/saved_session.hpp"
#include "main/app.hpp"
#include "utility/clock.hpp"
#include "utility/mail/mail_error.hpp"
#include "utility/mail/mail_requests.hpp"
#include "utility/mail/mail_search_checks.hpp"
#include "utility/mail/recent_mail_cache.hpp"
#include "utility/utility_state.hpp"

namespace kova_desktop::utility::mail {
namespace {

using Outcome = std::optional<MailError>;

// Both the window label and the enabled flag must agree; when the UtilityState is absent the
// launcher counts as closed.
bool launcher_open_for(App& app, const std::string& label) {
    if (label != "launcher" && label != "chat") return false;
    auto* state = app.state<UtilityState>();
    return state && state->launcher_enabled.load(std::memory_order_relaxed);
}

// Quietly brings the saved session into memory and takes it.
Result<connection::WorkspaceSession> mail_session(App& app, MailError& failure) {
    // The failure kind travels only through the out parameter, so each failing path fills it
    // before returning; the caller reports that and ignores the error inside the Result. Of the
    // restore outcomes, just "locked" and "missing" stop here, and everything else is left to
    // require_session to accept or refuse.
    auto restored = login::restore_saved_session(app);
    if (!restored) {
        failure = {"access", restored.error().message};
        return restored.error();
    }
    if (*restored == "locked") {
        failure = {"locked", "Unlock your saved Kova session to search mail."};
        return Error(failure.message);
    }
    if (*restored == "missing") {
        failure = {"missing", "Sign in to Kova to search your mail."};
        return Error(failure.message);
    }
    auto session = connection::require_session(app);
    if (!session) failure = {"access", session.error().message};
    return session;
}

// The session must be the one the request started with.
Outcome same_session(App& app, const std::string& cookie) {
    auto now = connection::require_session(app);
    if (!now) return MailError{"access", now.error().message};
    if (now->cookie != cookie) return MailError{"access", "Your Kova session changed."};
    return std::nullopt;
}

// Runs one cache operation under the store lock.
template <class Work>
auto with_cache(App& app, Work work) -> Result<decltype(work(std::declval<store::Connection&>()))> {
    auto* state = app.state<UtilityState>();
    if (!state) return Error("Mail cache is busy.");
    auto db = state->store.lock();
    if (!db) return Error("Mail cache is busy.");
    // The work returns a Result of its own, which ends up inside the outer one. The outer error
    // means the store was not reached, the inner one that the operation failed, and cache_failure
    // tells them apart. The lock guard lives until this return is done.
    return work(**db);
}

MailError storage_error(const Error& error) { return {"storage", error.message}; }

// The cache could not be reached at all ("busy") or the operation failed.
template <class T>
std::optional<MailError> cache_failure(const Result<Result<T>>& outcome) {
    if (!outcome) return MailError{"storage", "Mail cache is busy."};
    if (!*outcome) return storage_error(outcome->error());
    return std::nullopt;
}

// Takes no turn in MailRequests, so a cached read does not wait behind a slow network request. An
// empty cache is a success and answers JSON null.
CommandOutcome cached(App& app, const std::string& cookie) {
    auto outcome = with_cache(app, [&](store::Connection& db) { return open_recent_mail(db, cookie, now_ms()); });
    if (auto failure = cache_failure(outcome)) return failure->to_command_error();
    auto& snapshot = **outcome;
    if (!snapshot) return Json(nullptr);
    return *snapshot;
}

Outcome clear_cache(App& app) {
    // The true is a filler that gives cache_failure a value type to work with; nobody reads it.
    auto outcome = with_cache(app, [](store::Connection& db) -> Result<bool> {
        KOVA_TRY(clear_recent_mail(db));
        return true;
    });
    return cache_failure(outcome);
}

// Refusals drop the cached summary before they are reported, so mail does not stay on disk after
// access is lost. For example, 403 deletes the row and gives "access", 400 gives "query" and 503
// gives "unavailable" with the row kept, and 204 passes. If the deletion itself fails, that
// storage error is reported instead.
Outcome status_failure(App& app, long status) {
    if (status == 401 || status == 403 || status == 404) {
        if (auto failure = clear_cache(app)) return failure;
        if (status == 401) return MailError{"expired", "Sign in to Kova again to search mail."};
        return MailError{"access", "Mailbox access changed. Refresh your connected mailboxes."};
    }
    if (status == 400) return MailError{"query", "Enter a Gmail search of up to 400 characters."};
    if (status < 200 || status > 299) return MailError{"unavailable", "Mail search is temporarily unavailable."};
    return std::nullopt;
}

CommandOutcome fetch(App& app, const connection::WorkspaceSession& session, const MailOperation& operation) {
    auto* requests = app.state<MailRequests>();
    if (!requests) return MailError{"unavailable", "Mail search is temporarily unavailable."}.to_command_error();
    // Held until the function returns, so request, checks and sealing finish before the next
    // operation starts.
    auto turn = requests->lock().lock();

    std::optional<Json> body;
    const bool search = operation.kind == MailOperationKind::search;
    if (search) {
        auto query = checked_search_query(operation.account_id, operation.query);
        if (!query) return MailError{"query", "Enter a shorter Gmail search."}.to_command_error();
        body = Json{{"accountId", operation.account_id}, {"query", *query}};
    }
    // The body is dereferenced only in the search branch, where it was filled above.
    auto answer = search ? connection::workspace_request(session, "POST", "/api/mail/launcher/search", &*body)
                         : connection::workspace_request(session, "GET", "/api/mail/launcher");
    if (!answer) return MailError{"offline", answer.error().message}.to_command_error();
    // Must come before the status check: a 401 answering an old session would otherwise clear the
    // row of the session that replaced it.
    if (auto failure = same_session(app, session.cookie)) return failure->to_command_error();
    if (auto failure = status_failure(app, answer->status)) return failure->to_command_error();
    if (answer->body_error || answer->body_too_large)
        return MailError{"unavailable", "Could not read the mail response."}.to_command_error();
    auto snapshot = parse_snapshot(answer->body);
    if (!snapshot) return MailError{"unavailable", "Could not read the mail response."}.to_command_error();
    // Checked again after parsing, just before the summary is stamped and possibly stored under
    // this cookie.
    if (auto failure = same_session(app, session.cookie)) return failure->to_command_error();
    (*snapshot)["checkedAt"] = now_ms();
    // Search results leave before the sealing step, so they never replace the stored summary.
    if (search) return std::move(*snapshot);

    auto sealed = with_cache(app, [&](store::Connection& db) -> Result<bool> {
        KOVA_TRY(seal_recent_mail(db, session.cookie, *snapshot));
        return true;
    });
    // A summary that was fetched but could not be stored is still reported as a failure, for warm
    // and recent alike.
    if (auto failure = cache_failure(sealed)) return failure->to_command_error();
    if (operation.kind == MailOperationKind::warm) return Json(nullptr);
    return std::move(*snapshot);
}

}  // namespace

// The window check comes first, so a refused window does not cause the saved session to be
// restored.
CommandOutcome run_launcher_mail(CommandContext& call, const MailOperation& operation) {
    App& app = call.app();
    if (!launcher_open_for(app, call.window_label())) return MailError{"access", kLauncherOnly}.to_command_error();
    MailError failure;
    auto session = mail_session(app, failure);
    if (!session) return failure.to_command_error();
    if (operation.kind == MailOperationKind::cached) return cached(app, session->cookie);
    return fetch(app, *session, operation);
}

}  // namespace kova_desktop::utility::mail
