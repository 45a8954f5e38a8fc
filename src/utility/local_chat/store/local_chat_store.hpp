#pragma once
// Conversations with local model servers, kept only on this machine: one row
// per turn in local_chat_turns and one per image preview in
// local_chat_images. Every function runs on the store connection while the
// caller holds "Utility storage lock"; errors are the store's own messages.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.hpp"
#include "utility/store/sqlite.hpp"

namespace kova_desktop::utility::local_chat {

using Json = nlohmann::json;

inline constexpr std::size_t kHistoryTurns = 20;
inline constexpr std::size_t kHistoryBudgetBytes = 64000;

// Stores a new running turn; answers its conversation id (the given one,
// which must exist, or a new one named after the request).
Result<std::string> insert_local_turn(store::Connection& db, const std::optional<std::string>& conversation_id,
                                      const std::string& request_id, const std::string& prompt, const std::string& model);

// Saves the answer with its status. With "running" the turn stays running
// (the answer so far); any other status finishes it, once.
Status finish_local_turn(store::Connection& db, const std::string& request_id, std::string_view answer,
                         std::string_view status);

// The answer of a running turn grows by appending parts, so keeping it in
// step costs the same for every delta however long the answer is; finishing
// the turn writes the whole answer into its row and drops the parts.
Status append_local_answer(store::Connection& db, const std::string& request_id, std::string_view text);

// At start-up: the table of answer parts, and the parts of turns that were
// still running when the application stopped, joined into their answers.
Status keep_answers_of_interrupted_turns(store::Connection& db);

Status insert_local_image(store::Connection& db, const std::string& request_id, std::int64_t position,
                          const std::string& thumbnail);

Result<Json> load_local_conversation(store::Connection& db, const std::string& conversation_id);
Result<Json> list_local_conversations(store::Connection& db);

// The system message, then the newest eligible turns within the budget,
// oldest first; `preface` goes before the running turn's prompt.
Result<std::vector<Json>> local_history_messages(store::Connection& db, const std::string& conversation_id,
                                                 const std::optional<std::string>& preface);

}  // namespace kova_desktop::utility::local_chat
