#pragma once
// What a local turn, its model reply and its tool activity share: the
// emitter of chat events (the turn's channel, and the launcher and chat
// windows as `utility-chat-event`) and the answer that grows during the turn.

#include <string>

#include <nlohmann/json.hpp>

#include "runtime/named_lock.hpp"
#include "utility/chat/chat_events.hpp"

namespace kova_desktop::utility::local_chat {

// The whole answer of the reply across its passes, at most 262,144 bytes.
class AnswerBuffer {
public:
    AnswerBuffer() : text_("Local answer lock") {}
    runtime::NamedLock<std::string>& text() { return text_; }

private:
    runtime::NamedLock<std::string> text_;
};

struct LocalEmitter {
    chat::ChatEventSink sink;  // request id, application, channel
    std::string conversation_id;
};

// Never fails; delivery errors are dropped.
void emit_local_chat_event(const LocalEmitter& emitter, const nlohmann::json& event, const std::string& assistant_text);

}  // namespace kova_desktop::utility::local_chat
