/*
 * Keeps local conversations in SQLite and reads them back for display and for the model. A turn is
 * inserted, collects answer parts while it runs, and is closed once, when the whole answer
 * replaces the parts; the status 'running' guards both steps, so late text or a second finish is
 * refused. A conversation is not inserted on its own: it exists through its turns, and rowid gives
 * their order.
 */
#include "utility/local_chat/store/local_chat_store.hpp"

#include <algorithm>

#include "utility/clock.hpp"
#include "utility/local_chat/store/local_system_prompt.hpp"

namespace kova_desktop::utility::local_chat {
namespace {

// min(rowid) picks the first turn, whose prompt gives the title, while the time is the newest of
// the conversation's turns. The text ends at the join so that callers can append WHERE or ORDER
// BY.
constexpr const char* kSummaryQuery =
    "SELECT t.conversation_id,substr(t.prompt,1,80),s.updated FROM local_chat_turns t JOIN (SELECT min(rowid) AS "
    "first, max(updated_at) AS updated FROM local_chat_turns GROUP BY conversation_id) s ON t.rowid=s.first";

Json summary(const store::Statement& row) {
    Json out = Json::object();
    out["accountId"] = "local";
    out["id"] = row.text(0);
    out["title"] = row.text(1);
    out["updatedAt"] = row.integer(2);
    return out;
}

constexpr const char* kAnswerPartsSchema =
    "CREATE TABLE IF NOT EXISTS local_chat_answer_parts(request_id TEXT NOT NULL,position INTEGER NOT NULL,"
    "text TEXT NOT NULL,PRIMARY KEY(request_id,position));";

// The parts of a running turn's answer, in order.
Result<std::string> answer_parts(store::Connection& db, const std::string& request_id) {
    auto parts = KOVA_TRY(db.prepare("SELECT text FROM local_chat_answer_parts WHERE request_id=?1 ORDER BY position"));
    parts.bind(1, request_id);
    std::string joined;
    while (KOVA_TRY(parts.step())) joined += parts.text(0);
    return joined;
}

// UTF-8 continuation bytes have the form 10xxxxxx.
bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The end part of a steered answer that fits `room` bytes after "…".
std::string shortened(const std::string& answer, std::size_t room) {
    // Three bytes go to the ellipsis: for an answer of 200 bytes and room for 70 the cut is at
    // 133, leaving 67 + 3 = 70. It then moves on to the start of a character, so the result may be
    // shorter. The caller ensures a room of at least 4 and an answer longer than that room;
    // otherwise the cut could lie past the end.
    std::size_t cut = answer.size() - room + 3;
    while (cut < answer.size() && is_continuation(static_cast<unsigned char>(answer[cut]))) ++cut;
    return "\u2026" + answer.substr(cut);
}

}  // namespace

Result<std::string> insert_local_turn(store::Connection& db, const std::optional<std::string>& conversation_id,
                                      const std::string& request_id, const std::string& prompt, const std::string& model) {
    std::string conversation;
    if (conversation_id) {
        // A given id must already have a turn; a new conversation starts only without an id.
        auto exists = KOVA_TRY(db.prepare("SELECT EXISTS(SELECT 1 FROM local_chat_turns WHERE conversation_id=?1)"));
        exists.bind(1, *conversation_id);
        if (!KOVA_TRY(exists.step()) || exists.integer(0) == 0) return Error("Local chat not found");
        conversation = *conversation_id;
    } else {
        std::string_view rest = request_id;
        // Stripping the prefix keeps it from being doubled: "local_ab" and "ab" both give
        // "local_ab".
        if (rest.substr(0, 6) == "local_") rest.remove_prefix(6);
        conversation = "local_" + std::string(rest);
    }
    // Answer and status are not named, so they take the table's defaults.
    auto insert = KOVA_TRY(db.prepare(
        "INSERT INTO local_chat_turns(request_id,conversation_id,prompt,model,updated_at) VALUES(?1,?2,?3,?4,?5)"));
    insert.bind_all(request_id, conversation, prompt, model, now_ms());
    KOVA_TRY(insert.run());
    return conversation;
}

Status finish_local_turn(store::Connection& db, const std::string& request_id, std::string_view answer,
                         std::string_view status) {
    auto tx = KOVA_TRY(store::Transaction::begin(db, store::Transaction::Mode::immediate));
    // The whole answer overwrites the column and the parts go in the same transaction, so the
    // store keeps either both changes or neither.
    auto update = KOVA_TRY(
        db.prepare("UPDATE local_chat_turns SET answer=?2,status=?3,updated_at=?4 WHERE request_id=?1 AND status='running'"));
    update.bind(1, request_id).bind(2, answer).bind(3, status).bind(4, now_ms());
    KOVA_TRY(update.run());
    // No row changed means the turn is unknown or already closed; the early return rolls the
    // transaction back.
    if (db.changes() == 0) return Error("This local turn is no longer active");
    auto drop = KOVA_TRY(db.prepare("DELETE FROM local_chat_answer_parts WHERE request_id=?1"));
    drop.bind(1, request_id);
    KOVA_TRY(drop.run());
    return tx.commit();
}

// Positions count from 0: without earlier parts max(position)+1 is null, which coalesce() turns
// into 0. Once the turn is closed, the SELECT yields no row and nothing is inserted.
Status append_local_answer(store::Connection& db, const std::string& request_id, std::string_view text) {
    // One statement, so one commit: the part goes in only while the turn runs.
    auto part = KOVA_TRY(db.prepare(
        "INSERT INTO local_chat_answer_parts(request_id,position,text) SELECT ?1,coalesce((SELECT max(position)+1 FROM "
        "local_chat_answer_parts WHERE request_id=?1),0),?2 WHERE EXISTS(SELECT 1 FROM local_chat_turns WHERE "
        "request_id=?1 AND status='running')"));
    part.bind(1, request_id).bind(2, text);
    KOVA_TRY(part.run());
    if (db.changes() == 0) return Error("This local turn is no longer active");
    return {};
}

// Appending and deleting share one transaction, so a start that is cut short cannot lead to the
// same parts being added twice. It takes the parts of every turn alike, so it belongs before the
// first new turn. The turn's status is left as it is.
Status keep_answers_of_interrupted_turns(store::Connection& db) {
    KOVA_TRY(db.execute(kAnswerPartsSchema));
    auto tx = KOVA_TRY(store::Transaction::begin(db, store::Transaction::Mode::immediate));
    // Collected first, so that the reading statement is closed before the updates and the final
    // delete.
    std::vector<std::string> requests;
    {
        auto left = KOVA_TRY(db.prepare("SELECT DISTINCT request_id FROM local_chat_answer_parts"));
        while (KOVA_TRY(left.step())) requests.push_back(left.text(0));
    }
    for (const auto& request : requests) {
        const std::string rest = KOVA_TRY(answer_parts(db, request));
        auto keep = KOVA_TRY(db.prepare("UPDATE local_chat_turns SET answer=answer||?2 WHERE request_id=?1"));
        keep.bind(1, request).bind(2, rest);
        KOVA_TRY(keep.run());
    }
    KOVA_TRY(db.execute("DELETE FROM local_chat_answer_parts"));
    return tx.commit();
}

Status insert_local_image(store::Connection& db, const std::string& request_id, std::int64_t position,
                          const std::string& thumbnail) {
    auto insert =
        KOVA_TRY(db.prepare("INSERT INTO local_chat_images(request_id,position,thumbnail) VALUES(?1,?2,?3)"));
    insert.bind_all(request_id, position, thumbnail);
    return insert.run();
}

Result<Json> load_local_conversation(store::Connection& db, const std::string& conversation_id) {
    std::string query = kSummaryQuery;
    query.append(" WHERE t.conversation_id=?1");
    auto head = KOVA_TRY(db.prepare(query));
    head.bind(1, conversation_id);
    if (!KOVA_TRY(head.step())) return Error("Local chat not found");
    Json conversation = summary(head);

    auto turns = KOVA_TRY(db.prepare(
        "SELECT request_id,prompt,answer,status,model FROM local_chat_turns WHERE conversation_id=?1 ORDER BY rowid"));
    turns.bind(1, conversation_id);
    auto images = KOVA_TRY(db.prepare("SELECT thumbnail FROM local_chat_images WHERE request_id=?1 ORDER BY position"));
    Json messages = Json::array();
    while (KOVA_TRY(turns.step())) {
        const std::string request_id = turns.text(0);
        std::string answer = turns.text(2);
        // While a turn runs, its text so far is in the parts, not yet in the answer column.
        if (turns.text(3) == "running") answer += KOVA_TRY(answer_parts(db, request_id));
        // One statement serves all turns; SQLite wants a reset before new values are bound.
        images.reset();
        images.bind(1, request_id);
        Json thumbnails = Json::array();
        while (KOVA_TRY(images.step())) thumbnails.push_back(images.text(0));

        // One row becomes two messages whose ids derive from the request id: "local_ab" gives
        // "local_ab-user" and "local_ab-assistant".
        Json user = Json::object();
        user["content"] = turns.text(1);
        user["id"] = request_id + "-user";
        user["images"] = std::move(thumbnails);
        user["role"] = "user";
        user["status"] = "complete";
        Json assistant = Json::object();
        assistant["content"] = std::move(answer);
        assistant["id"] = request_id + "-assistant";
        assistant["model"] = turns.text(4);
        assistant["requestId"] = request_id;
        assistant["role"] = "assistant";
        assistant["status"] = turns.text(3);
        messages.push_back(std::move(user));
        messages.push_back(std::move(assistant));
    }
    conversation["messages"] = std::move(messages);
    return conversation;
}

Result<Json> list_local_conversations(store::Connection& db) {
    std::string query = kSummaryQuery;
    // The rowid settles ties between conversations with the same update time.
    query.append(" ORDER BY s.updated DESC,t.rowid DESC");
    auto rows = KOVA_TRY(db.prepare(query));
    Json out = Json::array();
    while (KOVA_TRY(rows.step())) out.push_back(summary(rows));
    return out;
}

// Walks back from the newest turn until the budget or 20 turns are used up, then reverses what it
// gathered under the system prompt. Interrupted turns are left out by the query.
Result<std::vector<Json>> local_history_messages(store::Connection& db, const std::string& conversation_id,
                                                 const std::optional<std::string>& preface) {
    auto rows = KOVA_TRY(db.prepare(
        "SELECT prompt,answer,status FROM local_chat_turns WHERE conversation_id=?1 AND status IN "
        "('complete','steered','running') ORDER BY rowid DESC LIMIT 20"));
    rows.bind(1, conversation_id);
    std::vector<Json> newest_first;  // assistant before user, turn by turn
    // The budget counts prompts and answers; the system prompt and the preface come on top.
    std::size_t budget = kHistoryBudgetBytes;
    while (KOVA_TRY(rows.step())) {
        const std::string prompt = rows.text(0);
        std::string answer = rows.text(1);
        const std::string status = rows.text(2);
        const std::size_t remaining = prompt.size() > budget ? 0 : budget - prompt.size();
        // With 100 bytes left, a prompt of 30 and a steered answer of 200, the answer is cut to 70
        // and the budget reaches 0. With less than 4 bytes remaining, no text would fit beside the
        // ellipsis.
        if (status == "steered" && answer.size() > remaining && remaining >= 4) answer = shortened(answer, remaining);
        // Stops at the first turn that does not fit instead of skipping it, so no older turn is
        // sent without the newer one that follows it.
        if (prompt.size() + answer.size() > budget) break;
        budget -= prompt.size() + answer.size();
        // A steered turn without text leaves only its prompt, as does the running one.
        if (status == "complete" || (status == "steered" && !answer.empty()))
            newest_first.push_back(Json{{"content", answer}, {"role", "assistant"}});
        std::string content = prompt;
        if (status == "running" && preface) content = *preface + prompt;
        newest_first.push_back(Json{{"content", std::move(content)}, {"role", "user"}});
    }
    std::vector<Json> messages;
    messages.reserve(newest_first.size() + 1);
    messages.push_back(Json{{"content", local_system_prompt()}, {"role", "system"}});
    // Reversal puts each prompt before its answer and the newest turn at the end.
    messages.insert(messages.end(), newest_first.rbegin(), newest_first.rend());
    return messages;
}

}  // namespace kova_desktop::utility::local_chat
