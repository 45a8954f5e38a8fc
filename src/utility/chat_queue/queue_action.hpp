#pragma once
// Applying a queue action (add, remove, steer) to a running reply's entry.
// Runs while the registry is locked.

#include <optional>
#include <string>
#include <utility>

#include <nlohmann/json_fwd.hpp>

#include "core/result.hpp"
#include "utility/chat/chat_streams.hpp"

namespace kova_desktop::utility::chat_queue {

struct Queued {
    chat::Question question;
    chat::HandoverReceiver handover;
};

// `action` is the decoded QueueAction. Success answers the queued question
// and its hand-over receiver for "add", nothing for the other actions.
Result<std::optional<Queued>> apply_chat_queue_action(chat::RunningReply& reply, const std::string& request_id,
                                                      const Json& action);

// Reads the Question record (object or array form).
chat::Question read_question(const Json& value);

}  // namespace kova_desktop::utility::chat_queue
