/*
 * Passes a chat event on with the emitter's sink and conversation id, together with the answer
 * text so far.
 */
#include "utility/local_chat/local_events.hpp"

namespace kova_desktop::utility::local_chat {

void emit_local_chat_event(const LocalEmitter& emitter, const nlohmann::json& event, const std::string& assistant_text) {
    chat::emit_chat_event(emitter.sink, event, emitter.conversation_id, assistant_text);
}

}  // namespace kova_desktop::utility::local_chat
