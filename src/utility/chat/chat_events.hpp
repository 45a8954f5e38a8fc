#pragma once
// Delivery of one reply's chat events: to the launcher and chat windows as
// `utility-chat-event` once the conversation is known, and always on the
// channel of the page that started the reply.

#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "main/app.hpp"
#include "main/events.hpp"

namespace kova_desktop::utility::chat {

struct ChatEventSink {
    std::string request_id;
    App* app = nullptr;
    Channel channel;  // a default channel discards messages
};

// Never fails; delivery errors are dropped.
void emit_chat_event(const ChatEventSink& sink, const Json& event, const std::optional<std::string>& conversation_id,
                     const std::string& assistant_text);

}  // namespace kova_desktop::utility::chat
