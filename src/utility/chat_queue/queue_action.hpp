#pragma once
// Applying a queue action (add, remove, steer) to a running reply's entry.
// Runs while the registry is locked.

#include <optional>
#include <string>
#include <utility>

#include <variant>

#include "core/result.hpp"
#include "json/typed.hpp"
#include "utility/chat/chat_streams.hpp"

namespace kova_desktop::utility::chat {
constexpr auto describe(json::Tag<Question>) {
    return json::record<Question>("Question", json::field("id", &Question::id), json::field("text", &Question::text),
                                  json::field("pdfContext", &Question::pdf_context));
}
}  // namespace kova_desktop::utility::chat

namespace kova_desktop::utility::chat_queue {

struct GetQueue {};
struct AddToQueue {
    chat::Question question;
};
struct RemoveFromQueue {
    std::string id;
};
struct SteerWithQueued {
    std::string id;
};
using QueueAction = std::variant<GetQueue, AddToQueue, RemoveFromQueue, SteerWithQueued>;

constexpr auto describe(json::Tag<GetQueue>) { return json::record<GetQueue>("get"); }
constexpr auto describe(json::Tag<AddToQueue>) {
    return json::record<AddToQueue>("add", json::field("question", &AddToQueue::question));
}
constexpr auto describe(json::Tag<RemoveFromQueue>) {
    return json::record<RemoveFromQueue>("remove", json::field("id", &RemoveFromQueue::id));
}
constexpr auto describe(json::Tag<SteerWithQueued>) {
    return json::record<SteerWithQueued>("steer", json::field("id", &SteerWithQueued::id));
}
}  // namespace kova_desktop::utility::chat_queue

namespace kova_desktop::json {
// The queue action is a variant of the standard library, so its description
// lives where lookup finds it for std::variant.
constexpr auto describe(Tag<utility::chat_queue::QueueAction>) {
    return tagged<utility::chat_queue::QueueAction>("QueueAction", "action", {"get", "add", "remove", "steer"});
}
}  // namespace kova_desktop::json

namespace kova_desktop::utility::chat_queue {

struct Queued {
    chat::Question question;
    chat::HandoverReceiver handover;
};

// Success answers the queued question and its hand-over receiver for "add",
// nothing for the other actions.
Result<std::optional<Queued>> apply_chat_queue_action(chat::RunningReply& reply, const std::string& request_id,
                                                      const QueueAction& action);

}  // namespace kova_desktop::utility::chat_queue
