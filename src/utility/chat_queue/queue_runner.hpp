#pragma once
// The follow-up runner: waits for the running reply to end and sends its
// queued question as the next turn of the same conversation.

#include <string>

#include "main/app.hpp"
#include "utility/chat/chat_input.hpp"
#include "utility/chat/chat_streams.hpp"

namespace kova_desktop::utility::chat_queue {

// The ChatInput of a workspace follow-up.
chat::ChatInput follow_up_chat_input(const chat::WorkspaceOrigin& origin, const std::string& conversation_id,
                                     const chat::Question& question);

// Starts the runner on its own task; nobody waits for it.
void spawn_chat_queue_runner(App& app, std::string window_label, chat::ReplyOrigin origin, chat::Question question,
                             chat::HandoverReceiver handover);

}  // namespace kova_desktop::utility::chat_queue
