#pragma once
// Learned launcher queries: a typed query that led to the same application
// or tool in three launcher sessions becomes an alias of it. The rows live
// in launcher_shortcuts; the last change can be undone through the one row
// of launcher_learning_undo. The caller holds the store lock for every
// function here.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.hpp"
#include "utility/store/sqlite.hpp"

namespace kova_desktop::utility::learning {

// Confirmations that make a query an active alias.
inline constexpr std::int64_t kConfirmationsToLearn = 3;

struct Shortcut {
    std::string query;
    std::string path;
    std::string state;  // "pending", "active" or "forgotten"
    std::optional<std::int64_t> confirmations;
    std::int64_t updated_at = 0;
    std::int64_t revision = 0;
    std::optional<std::string> last_session;
};

struct LearningUndo {
    std::string token;
    std::string query;
    std::string path;
    std::string kind;  // "confirmation", "forget" or "allow"
    std::optional<std::int64_t> confirmations;
};

struct LearningList {
    std::vector<Shortcut> items;
    std::optional<LearningUndo> undo;
};

enum class ChangeAction { forget, allow };

// Counts one confirmation that `query` (already normalised) led to `path` in
// launcher session `session`. Runs inside the caller's transaction.
Status confirm_shortcut(store::Connection& db, const std::string& query, const std::string& path,
                        const std::string& session, std::int64_t now_ms);

// Forgets a query or allows a forgotten one again; `revision` is the one the
// caller read, so a change made meanwhile is refused.
Result<LearningList> change_shortcut(store::Connection& db, const std::string& query, ChangeAction action,
                                     std::int64_t revision, std::int64_t now_ms);

// Restores the row as it was before the last change, when `token` still
// names that change and the row was not changed since.
Result<LearningList> undo_shortcut_change(store::Connection& db, const std::string& token);

// Active, then pending, then forgotten; newest first within a state.
Result<LearningList> read_learning(store::Connection& db);

// The answer of the learning commands: {items, undo}; the session a row was
// last confirmed in stays in the store.
nlohmann::ordered_json learning_list_json(const LearningList& list);

}  // namespace kova_desktop::utility::learning
