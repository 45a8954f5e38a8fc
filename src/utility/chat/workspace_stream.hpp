#pragma once
// One workspace chat reply from the first post until the service has
// finished answering: each model pass is one streamed exchange, read under
// the framing limits and event rules, raced against the reply's stop signal.

#include <chrono>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "connection/workspace_session.hpp"
#include "core/result.hpp"
#include "main/app.hpp"
#include "utility/chat/chat_events.hpp"
#include "utility/chat/chat_streams.hpp"
#include "utility/chat/pass_reader.hpp"
#include "utility/desktop_tools/desktop_turn.hpp"

namespace kova_desktop::utility::chat {

// What the request operation lends to the stream for the whole reply.
struct WorkspaceReply {
    App& app;
    connection::WorkspaceSession session;
    nlohmann::json body;
    ReplyState state;
    ChatStreamGuard& guard;
    ChatEventSink sink;
    // Present only when the user attached windows to the message.
    std::shared_ptr<desktop_tools::DesktopTurn> desktop_turn;
    std::set<std::string> seen_call_ids;
    // Each exchange, from sending to the answer's last byte.
    std::chrono::milliseconds exchange_limit{75000};
};

struct StreamOutcome {
    // The stop signal won: nothing (closed, or stop) / false / true (steer).
    bool stopped = false;
    bool steer = false;
    Status result;  // when not stopped
};

StreamOutcome stream_workspace_chat(WorkspaceReply& reply);

// A tool call that ended a pass, after the reply's own checks.
struct PendingToolCall {
    std::string id;
    std::string name;
    nlohmann::json arguments;
};

// The reply's checks of a tool call; a failure's sentence ends the reply.
// Without desktop access this is always its first check.
Result<PendingToolCall> check_tool_call(WorkspaceReply& reply, const nlohmann::json& call);

}  // namespace kova_desktop::utility::chat
