#pragma once
// The follow-up queue of a running reply as the windows see it.

#include <string>

#include <nlohmann/json_fwd.hpp>

#include "main/app.hpp"
#include "utility/chat/chat_streams.hpp"

namespace kova_desktop::utility::chat_queue {

// {"id", "text"}: the attached document text stays on this side.
Json queued_question_json(const chat::Question& question);

// {conversationId, question, requestId, revision, steering}
Json chat_queue_state(const chat::RunningReply& reply, const std::string& request_id);

// Sends `utility-chat-queue` to the launcher, then the chat window.
void emit_chat_queue_state(App& app, const Json& state);

}  // namespace kova_desktop::utility::chat_queue
