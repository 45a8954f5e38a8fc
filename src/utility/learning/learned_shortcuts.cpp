/*
 * Turns repeated confirmations of a query into an alias and keeps the latest change reversible.
 * Confirming, forgetting and allowing each build a new Shortcut from the stored row and pass both
 * to save_learning_undo, which raises the revision, writes the row and replaces the single undo
 * offer. Undoing checks the offer's token and revision, then writes the earlier row back from its
 * JSON, or deletes a row that did not exist before. A row and its undo offer belong in one
 * transaction: confirm_shortcut leaves that to its caller, while changing and undoing open their
 * own and read the whole list afresh after the commit.
 */
#include "utility/learning/learned_shortcuts.hpp"

#include <utility>

#include "json/strict_json.hpp"
#include "utility/setup.hpp"

namespace kova_desktop::utility::learning {
namespace {

using OrderedJson = nlohmann::ordered_json;

// The column order here and in kSelectAll is the one read_row relies on, since it reads by
// position; change all three together.
constexpr const char* kSelectOne =
    "SELECT query,path,state,confirmations,updated_at,revision,last_session FROM launcher_shortcuts WHERE query=?1";
// Active, then pending, then forgotten; newest first within a state.
constexpr const char* kSelectAll =
    "SELECT query,path,state,confirmations,updated_at,revision,last_session FROM launcher_shortcuts "
    "ORDER BY CASE state WHEN 'active' THEN 0 WHEN 'pending' THEN 1 ELSE 2 END, updated_at DESC, query";

constexpr const char* kRowGone = "Shortcut is no longer available";
constexpr const char* kRowChanged = "Shortcut changed. Refresh before trying again.";
constexpr const char* kAlreadyAllowed = "Learning is already allowed";
// Covers both ways an undo can be out of date: the token no longer matches the offer, or the row
// has moved past the revision the offer was made for.
constexpr const char* kUndoStale = "Learning changed. Refresh before undoing.";

Shortcut read_row(const store::Statement& st) {
    Shortcut row;
    row.query = st.text(0);
    row.path = st.text(1);
    row.state = st.text(2);
    row.confirmations = st.optional_integer(3);
    row.updated_at = st.integer(4);
    row.revision = st.integer(5);
    row.last_session = st.optional_text(6);
    return row;
}

// The outer Result reports a database failure, the empty optional a query with no row. One step is
// enough because put_shortcut's ON CONFLICT(query) depends on query being unique.
Result<std::optional<Shortcut>> get_shortcut(store::Connection& db, const std::string& query) {
    auto st = KOVA_TRY(db.prepare(kSelectOne));
    st.bind(1, query);
    if (!KOVA_TRY(st.step())) return std::optional<Shortcut>{};
    return std::optional(read_row(st));
}

// Inserts the row or overwrites every column but the query. It does not compare revisions, so a
// caller that must refuse outdated changes has to do that first, in the same transaction.
Status put_shortcut(store::Connection& db, const Shortcut& row) {
    auto st = KOVA_TRY(db.prepare(
        "INSERT INTO launcher_shortcuts(query,path,state,confirmations,updated_at,revision,last_session) "
        "VALUES(?1,?2,?3,?4,?5,?6,?7) ON CONFLICT(query) DO UPDATE SET path=excluded.path,state=excluded.state,"
        "confirmations=excluded.confirmations,updated_at=excluded.updated_at,revision=excluded.revision,"
        "last_session=excluded.last_session"));
    st.bind_all(row.query, row.path, row.state, row.confirmations, row.updated_at, row.revision, row.last_session);
    return st.run();
}

// Shared by the front end's list and the stored undo record, so renaming a key here also changes
// what parse_record must find. The session is left out and added only by record_json.
OrderedJson shortcut_json(const Shortcut& row) {
    OrderedJson out = OrderedJson::object();
    out["query"] = row.query;
    out["path"] = row.path;
    out["state"] = row.state;
    out["confirmations"] = row.confirmations ? OrderedJson(*row.confirmations) : OrderedJson(nullptr);
    out["updatedAt"] = row.updated_at;
    out["revision"] = row.revision;
    return out;
}

// The stored form of a row: the front end's keys plus the session.
std::string record_json(const Shortcut& row) {
    OrderedJson out = shortcut_json(row);
    out["last_session"] = row.last_session ? OrderedJson(*row.last_session) : OrderedJson(nullptr);
    // Compact output; the replace handler substitutes invalid UTF-8 in a query or path, where the
    // default handler would throw.
    return out.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}

// Reads back what record_json wrote. Five keys must be present with the right type; confirmations
// and last_session may be missing or null, and both cases leave the optional empty. Unknown keys
// are ignored.
Result<Shortcut> parse_record(const std::string& text) {
    json::Json value = KOVA_TRY(json::parse_strict(text));
    if (!value.is_object()) return Error("The stored learning change is not an object");
    auto required = [&](const char* key) -> Result<const json::Json*> {
        auto it = value.find(key);
        if (it == value.end()) return Error(std::string("missing field `") + key + "`");
        return &*it;
    };
    auto text_of = [&](const char* key) -> Result<std::string> {
        const json::Json* field = KOVA_TRY(required(key));
        if (!field->is_string()) return Error(std::string("invalid type for `") + key + "`");
        return field->get<std::string>();
    };
    auto integer_of = [&](const char* key) -> Result<std::int64_t> {
        const json::Json* field = KOVA_TRY(required(key));
        if (!field->is_number_integer()) return Error(std::string("invalid type for `") + key + "`");
        return field->get<std::int64_t>();
    };
    Shortcut row;
    row.query = KOVA_TRY(text_of("query"));
    row.path = KOVA_TRY(text_of("path"));
    row.state = KOVA_TRY(text_of("state"));
    if (auto it = value.find("confirmations"); it != value.end() && !it->is_null()) {
        if (!it->is_number_integer()) return Error("invalid type for `confirmations`");
        row.confirmations = it->get<std::int64_t>();
    }
    row.updated_at = KOVA_TRY(integer_of("updatedAt"));
    row.revision = KOVA_TRY(integer_of("revision"));
    if (auto it = value.find("last_session"); it != value.end() && !it->is_null()) {
        if (!it->is_string()) return Error("invalid type for `last_session`");
        row.last_session = it->get<std::string>();
    }
    return row;
}

// Writes `after` with the next revision and makes this change the one that
// can be undone, replacing any earlier offer.
Status save_learning_undo(store::Connection& db, const std::optional<Shortcut>& before, Shortcut after,
                          const std::string& kind) {
    // Each saved change moves the revision by one, and a query without a row starts at 1. Whatever
    // revision the caller put in `after` is overwritten here.
    after.revision = before ? before->revision + 1 : 1;
    KOVA_TRY(put_shortcut(db, after));
    std::string token = KOVA_TRY(random_token(db));
    // The text "null" marks a query that had no row before; undo_shortcut_change compares against
    // exactly this text and then deletes the row instead of restoring one.
    std::string before_json = before ? record_json(*before) : "null";
    // The fixed id 1 keeps the table at one offer, with OR REPLACE dropping the previous one. No
    // columns are named, so the values must follow the table's column order. The new revision is
    // stored last, for undo to compare with the row.
    auto st = KOVA_TRY(db.prepare("INSERT OR REPLACE INTO launcher_learning_undo VALUES(1,?1,?2,?3,?4,?5,?6,?7)"));
    st.bind_all(token, after.query, after.path, kind, after.confirmations, before_json, after.revision);
    return st.run();
}

Status clear_learning_undo(store::Connection& db) {
    return db.execute("DELETE FROM launcher_learning_undo WHERE id=1");
}

}  // namespace

Status confirm_shortcut(store::Connection& db, const std::string& query, const std::string& path,
                        const std::string& session, std::int64_t now_ms) {
    std::optional<Shortcut> row = KOVA_TRY(get_shortcut(db, query));
    std::int64_t count = 1;
    if (row) {
        // A forgotten query stays forgotten however often it is used; only an allow or an undo
        // brings it back.
        if (row->state == "forgotten") return {};
        // At most one confirmation per query and launcher session, whatever the path.
        if (row->last_session == session) return {};
        // An alias already learned for this path needs no write, which also leaves the current
        // undo offer in place.
        if (row->state == "active" && row->path == path) return {};
        // Counting continues only for a pending row with the same path. Another path starts again
        // at 1, even if the query was active: an alias of A that leads to B in a new session
        // becomes a pending row for B with one confirmation, and undo brings A back.
        if (row->path == path && row->state == "pending" && row->confirmations) count = *row->confirmations + 1;
    }
    Shortcut after;
    after.query = query;
    after.path = path;
    // With a threshold of 3, a stored count of 1 gives 2 and stays pending, and a stored 2 gives 3
    // and turns active. The stored number is capped at the threshold.
    after.state = count >= kConfirmationsToLearn ? "active" : "pending";
    after.confirmations = std::min(count, kConfirmationsToLearn);
    after.updated_at = now_ms;
    after.last_session = session;
    return save_learning_undo(db, row, std::move(after), "confirmation");
}

Result<LearningList> change_shortcut(store::Connection& db, const std::string& query, ChangeAction action,
                                     std::int64_t revision, std::int64_t now_ms) {
    {
        auto tx = KOVA_TRY(store::Transaction::begin(db, store::Transaction::Mode::deferred));
        std::optional<Shortcut> row = KOVA_TRY(get_shortcut(db, query));
        if (!row) return Error(kRowGone);
        // The caller's revision must be the current one, so a choice made from an outdated list
        // cannot overwrite a newer change.
        if (row->revision != revision) return Error(kRowChanged);
        Shortcut after = *row;
        if (action == ChangeAction::allow) {
            if (row->state != "forgotten") return Error(kAlreadyAllowed);
            after.state = "pending";
            // Learning starts over with the same path: the next confirmation gives 0 + 1 = 1, and
            // the third makes the query active. Clearing the session lets that next one count even
            // in the session that was last recorded.
            after.confirmations = 0;
            after.last_session.reset();
        } else {
            // The row is kept, not deleted, because its state is what makes confirm_shortcut
            // ignore the query from now on. Path and confirmations stay as they were.
            after.state = "forgotten";
        }
        after.updated_at = now_ms;
        KOVA_TRY(save_learning_undo(db, row, std::move(after), action == ChangeAction::allow ? "allow" : "forget"));
        KOVA_TRY(tx.commit());
    }
    return read_learning(db);
}

Result<LearningList> undo_shortcut_change(store::Connection& db, const std::string& token) {
    {
        auto tx = KOVA_TRY(store::Transaction::begin(db, store::Transaction::Mode::deferred));
        auto st = KOVA_TRY(
            db.prepare("SELECT query,before_json,after_revision FROM launcher_learning_undo WHERE id=1 AND token=?1"));
        st.bind(1, token);
        if (!KOVA_TRY(st.step())) return Error(kUndoStale);
        const std::string query = st.text(0);
        const std::string before_json = st.text(1);
        const std::int64_t after_revision = st.integer(2);
        std::optional<Shortcut> row = KOVA_TRY(get_shortcut(db, query));
        // The token alone is not enough: the row must still be at the revision the change
        // produced, or undoing would discard something newer.
        if (!row || row->revision != after_revision) return Error(kUndoStale);
        if (before_json == "null") {
            auto remove = KOVA_TRY(db.prepare("DELETE FROM launcher_shortcuts WHERE query=?1"));
            remove.bind(1, query);
            KOVA_TRY(remove.run());
        } else {
            // If a row at revision 4 was forgotten, it became 5; undoing writes the content of 4
            // back as revision 6.
            Shortcut before = KOVA_TRY(parse_record(before_json));
            // Revisions only grow, so a front end holding the undone
            // revision cannot change the restored row by mistake.
            before.revision = after_revision + 1;
            KOVA_TRY(put_shortcut(db, before));
        }
        // The offer is used up in the same transaction, so the same token cannot undo twice and an
        // undo cannot itself be undone.
        KOVA_TRY(clear_learning_undo(db));
        KOVA_TRY(tx.commit());
    }
    return read_learning(db);
}

Result<LearningList> read_learning(store::Connection& db) {
    LearningList list;
    auto rows = KOVA_TRY(db.prepare(kSelectAll));
    while (KOVA_TRY(rows.step())) list.items.push_back(read_row(rows));
    // The earlier row and the revision stay in the store; the front end gets only what it needs to
    // describe the change and the token to send back.
    auto undo = KOVA_TRY(db.prepare("SELECT token,query,path,kind,confirmations FROM launcher_learning_undo WHERE id=1"));
    if (KOVA_TRY(undo.step()))
        list.undo = LearningUndo{undo.text(0), undo.text(1), undo.text(2), undo.text(3), undo.optional_integer(4)};
    return list;
}

nlohmann::ordered_json learning_list_json(const LearningList& list) {
    OrderedJson items = OrderedJson::array();
    for (const auto& row : list.items) items.push_back(shortcut_json(row));
    OrderedJson out = OrderedJson::object();
    out["items"] = std::move(items);
    if (list.undo) {
        OrderedJson undo = OrderedJson::object();
        undo["token"] = list.undo->token;
        undo["query"] = list.undo->query;
        undo["path"] = list.undo->path;
        undo["kind"] = list.undo->kind;
        undo["confirmations"] =
            list.undo->confirmations ? OrderedJson(*list.undo->confirmations) : OrderedJson(nullptr);
        out["undo"] = std::move(undo);
    } else {
        // The key is present even without an offer, as null, so the answer has the same shape each
        // time.
        out["undo"] = nullptr;
    }
    return out;
}

}  // namespace kova_desktop::utility::learning
