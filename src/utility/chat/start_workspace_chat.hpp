#pragma once
// One question turned into a running workspace reply: checks, registration,
// the request body, the stream raced against the stop signal, and how the
// reply ended (normally, failed, stopped, or steered by a follow-up).

#include <string>

#include "core/result.hpp"
#include "main/app.hpp"
#include "main/events.hpp"
#include "utility/chat/chat_input.hpp"

namespace kova_desktop::utility::chat {

// Returns when the reply has ended: success when it ended normally or was
// steered, otherwise the sentence (also sent as an error event once the
// stream had started).
Status start_workspace_chat(App& app, const std::string& window_label, const ChatInput& input, Channel channel);

// The request body, keys in ascending byte order.
nlohmann::json chat_request_body(const ChatInput& input);

}  // namespace kova_desktop::utility::chat
