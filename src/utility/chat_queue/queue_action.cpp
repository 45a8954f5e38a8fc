/*
 * Applies one action to a running reply, which has room for a single queued follow-up. Adding
 * makes a one-shot pair: the sender stays with the queued question in the reply, and the receiver
 * goes back to the caller, who must give it to a runner. Removing destroys the sender. Steering
 * sends the reply's stop signal with true and leaves the question queued.
 */
#include "utility/chat_queue/queue_action.hpp"

#include "utility/chat_queue/follow_up_text.hpp"

namespace kova_desktop::utility::chat_queue {
namespace {

constexpr std::size_t kMaxFollowUpUnits = 12000;
constexpr std::size_t kMaxAttachmentBytes = 96000;
constexpr const char* kBadFollowUp = "Enter a follow-up of up to 12,000 characters";

bool is_uuid_text(std::string_view id) {
    if (id.size() != 36) return false;
    for (char c : id) {
        bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex && c != '-') return false;
    }
    return true;
}

bool acceptable_id(const chat::Question& q, const std::string& request_id, bool local_reply) {
    std::string_view id = q.id;
    // A local ID is a six-character prefix plus 36 characters, 42 in all. Its kind must match the
    // reply's, and it must differ from the running reply's own ID.
    bool local_id = chat::is_local_request(id);
    if (local_id) id.remove_prefix(6);
    if (!is_uuid_text(id)) return false;
    if (q.id == request_id) return false;
    return local_id == local_reply;
}

}  // namespace

Result<std::optional<Queued>> apply_chat_queue_action(chat::RunningReply& reply, const std::string& request_id,
                                                      const QueueAction& action) {
    // Steering takes the stop sender out of the reply, so a second steer, or an add or remove
    // after it, ends here.
    if (reply.ended || !reply.stop) return Error("This reply is already stopping");
    if (std::holds_alternative<GetQueue>(action)) return std::optional<Queued>{};

    if (const auto* add = std::get_if<AddToQueue>(&action)) {
        if (reply.queued) return Error("A follow-up is already queued for this reply");
        chat::Question q = add->question;
        if (q.pdf_context && q.pdf_context->size() > kMaxAttachmentBytes) return Error("Chat attachment context exceeds limit");
        // The length limit applies to the trimmed text, in UTF-16 units, but the question is
        // queued with its text as typed.
        std::string_view trimmed = trim_white_space(q.text);
        bool local_reply = std::holds_alternative<chat::LocalOrigin>(reply.origin);
        if (trimmed.empty() || utf16_length(trimmed) > kMaxFollowUpUnits || !acceptable_id(q, request_id, local_reply))
            return Error(kBadFollowUp);
        auto [tx, rx] = runtime::OneShot<std::string>::make();
        // The reply gets a copy first; only then is q moved out to the caller.
        reply.queued = chat::QueuedFollowUp{q, std::move(tx)};
        return std::optional<Queued>(Queued{std::move(q), std::move(rx)});
    }

    const std::string& id =
        std::holds_alternative<RemoveFromQueue>(action) ? std::get<RemoveFromQueue>(action).id : std::get<SteerWithQueued>(action).id;
    // Comparing IDs keeps a late click on an earlier question from removing or steering with a
    // newer one.
    if (!reply.queued || reply.queued->question.id != id) return Error("That question is no longer queued");
    if (std::holds_alternative<RemoveFromQueue>(action)) {
        reply.queued.reset();  // its runner sees the closed hand-over and ends quietly
        return std::optional<Queued>{};
    }
    // steer
    if (!reply.conversation_id) return Error("Wait for the conversation to open before interrupting");
    // The sender is moved out whether or not the send succeeds, and steering is marked only once
    // the signal has gone out.
    chat::StopSender stop = std::move(reply.stop);
    if (!stop.send(true)) return Error("This reply has ended");
    reply.steering = true;
    return std::optional<Queued>{};
}

}  // namespace kova_desktop::utility::chat_queue
