/*
 * Fills a fetched conversation with local data in three steps: the id of a reply still running
 * here, stored metrics for assistant messages, and tool activity. The set of running request ids
 * is read first and used again in the last step. The store lock is taken after that and held to
 * the end, since the metrics query and attach_tool_activity share its connection.
 */
#include "utility/chat/annotate.hpp"

#include <nlohmann/json.hpp>

#include "json/strict_json.hpp"
#include "utility/chat/chat_streams.hpp"
#include "utility/tool_activity/tool_activity.hpp"
#include "utility/utility_state.hpp"

namespace kova_desktop::utility::chat {

using Json = nlohmann::json;

Result<Json> annotate_conversation(App& app, Json conversation) {
    // The two locks are taken one after the other, never together.
    auto running = KOVA_TRY(registered_request_ids(app));

    if (conversation.is_object()) {
        auto messages = conversation.find("messages");
        if (messages != conversation.end() && messages->is_array() && !messages->empty()) {
            // The last message alone can name the active reply, and both its status and the local
            // registry must agree. A message marked "running" whose request is unknown here gets
            // no activeRequestId.
            const Json& last = messages->back();
            if (last.is_object()) {
                auto status = last.find("status");
                auto request = last.find("requestId");
                if (status != last.end() && *status == "running" && request != last.end() && request->is_string() &&
                    running.count(request->get<std::string>()))
                    conversation["activeRequestId"] = *request;
            }
        }
    }

    auto* state = app.state<UtilityState>();
    if (!state) return Error("Utility storage lock");
    auto locked = KOVA_TRY(state->store.lock());
    store::Connection& db = *locked;

    if (conversation.is_object()) {
        auto id = conversation.find("id");
        if (id != conversation.end() && id->is_string()) {
            const std::string conversation_id = id->get<std::string>();
            Json& messages = conversation["messages"];  // a missing key becomes null, as the service's readers expect
            if (messages.is_array()) {
                // Prepared once for all messages; each lookup resets it before binding new values.
                auto query = KOVA_TRY(
                    db.prepare("SELECT ttft_ms, tokens_per_second, details FROM chat_response_metrics\n"
                               "        WHERE conversation = ?1 AND request = ?2"));
                for (auto& message : messages) {
                    if (!message.is_object()) continue;
                    auto role = message.find("role");
                    auto request = message.find("requestId");
                    if (role == message.end() || *role != "assistant" || request == message.end() || !request->is_string())
                        continue;
                    query.reset();
                    query.bind(1, conversation_id).bind(2, request->get<std::string>());
                    // Without a stored row the message is left as it came.
                    if (!KOVA_TRY(query.step())) continue;
                    Json metrics;
                    auto details = query.optional_text(2);
                    // Stored details that parse are used whole. Otherwise a small object is built
                    // from the two columns, with an unknown token rate kept as null so that it
                    // does not read as zero.
                    auto parsed = details ? json::parse_strict(*details) : Result<Json>(Error("no details"));
                    if (parsed) {
                        metrics = std::move(parsed).value();
                    } else {
                        metrics = Json::object();
                        metrics["tokensPerSecond"] = query.is_null(1) ? Json(nullptr) : Json(query.real(1));
                        metrics["ttftMs"] = query.integer(0);
                    }
                    message["metrics"] = std::move(metrics);
                }
            }
        }
    }
    return tool_activity::attach_tool_activity(db, state->clipboard_folder.parent_path() / "appshots",
                                               std::move(conversation), running);
}

}  // namespace kova_desktop::utility::chat
