#pragma once
// The progress of a local turn's desktop tool calls: stored with the
// conversation's tool activity, then shown in the chat windows and on the
// turn's channel beside the answer so far.

#include "main/app.hpp"
#include "utility/desktop_tools/tool_call.hpp"
#include "utility/local_chat/local_events.hpp"

namespace kova_desktop::utility::local_chat {

// The publisher lives as long as the reply; it reads the answer under its lock.
desktop_tools::ActivityPublisher local_tool_activity_sink(App& app, const LocalEmitter& emitter, AnswerBuffer& answer);

}  // namespace kova_desktop::utility::local_chat
