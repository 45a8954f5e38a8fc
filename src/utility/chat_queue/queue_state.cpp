#include "utility/chat_queue/queue_state.hpp"

#include <nlohmann/json.hpp>

namespace kova_desktop::utility::chat_queue {

Json queued_question_json(const chat::Question& question) {
    return Json{{"id", question.id}, {"text", question.text}};
}

Json chat_queue_state(const chat::RunningReply& reply, const std::string& request_id) {
    Json state = Json::object();
    state["conversationId"] = reply.conversation_id ? Json(*reply.conversation_id) : Json(nullptr);
    state["question"] = reply.queued ? queued_question_json(reply.queued->question) : Json(nullptr);
    state["requestId"] = request_id;
    state["revision"] = reply.revision;
    state["steering"] = reply.steering;
    return state;
}

void emit_chat_queue_state(App& app, const Json& state) {
    app.events().emit_to({"launcher", "chat"}, "utility-chat-queue", state);
}

}  // namespace kova_desktop::utility::chat_queue
