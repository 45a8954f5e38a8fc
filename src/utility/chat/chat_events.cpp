/*
 * Wraps an event with the text so far and its ids for the two windows, then sends the bare event
 * on the channel. Without a conversation id or an app, the channel send is all that happens.
 */
#include "utility/chat/chat_events.hpp"

#include <nlohmann/json.hpp>

namespace kova_desktop::utility::chat {

void emit_chat_event(const ChatEventSink& sink, const Json& event, const std::optional<std::string>& conversation_id,
                     const std::string& assistant_text) {
    if (conversation_id && sink.app) {
        Json payload = Json::object();
        payload["assistantText"] = assistant_text;
        payload["conversationId"] = *conversation_id;
        payload["event"] = event;
        payload["requestId"] = sink.request_id;
        sink.app->events().emit_to({"launcher", "chat"}, "utility-chat-event", payload);
    }
    sink.channel.send(event);
}

}  // namespace kova_desktop::utility::chat
