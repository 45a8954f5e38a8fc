#pragma once
// The registry of running chat replies (workspace and local), keyed by request
// id, behind "Chat lock". It lets other tasks stop or steer a reply, carries
// the reply's one queued follow-up, and at release hands that follow-up to the
// runner or reports it to the windows as unsent.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include "core/result.hpp"
#include "main/app.hpp"
#include "runtime/named_lock.hpp"
#include "runtime/one_shot.hpp"

namespace kova_desktop::utility::chat {

struct WorkspaceOrigin {
    std::string account_id;
    std::optional<std::string> model;
};
struct LocalOrigin {
    std::string model;
    std::uint16_t port = 0;
};
// What a follow-up of the reply is sent with.
using ReplyOrigin = std::variant<WorkspaceOrigin, LocalOrigin>;

struct Question {
    std::string id;
    std::string text;
    std::optional<std::string> pdf_context;
};

using HandoverSender = runtime::OneShot<std::string>::Sender;
using HandoverReceiver = runtime::OneShot<std::string>::Receiver;
using StopSender = runtime::OneShot<bool>::Sender;
using StopReceiver = runtime::OneShot<bool>::Receiver;

struct QueuedFollowUp {
    Question question;
    HandoverSender reply;  // carries the conversation in which to send it
};

struct RunningReply {
    StopSender stop;  // empty once used; true = steer, false = stop
    ReplyOrigin origin;
    std::optional<QueuedFollowUp> queued;
    std::optional<std::string> conversation_id;
    std::uint32_t revision = 0;
    bool steering = false;
    bool ended = false;
};

using ReplyMap = std::unordered_map<std::string, RunningReply>;

class ChatStreams {
public:
    ChatStreams() : replies_("Chat lock") {}
    runtime::NamedLock<ReplyMap>& replies() { return replies_; }

private:
    runtime::NamedLock<ReplyMap> replies_;
};

bool is_local_request(std::string_view request_id);

// The registration of one running reply. Releasing it (destruction) removes
// the reply and settles its queued follow-up, exactly once.
class ChatStreamGuard {
public:
    ChatStreamGuard(App& app, std::string request_id, StopReceiver stop_rx)
        : app_(&app), request_id_(std::move(request_id)), stop_rx_(std::move(stop_rx)) {}
    ChatStreamGuard(ChatStreamGuard&& other) noexcept
        : app_(std::exchange(other.app_, nullptr)),
          request_id_(std::move(other.request_id_)),
          handover_(std::move(other.handover_)),
          stop_rx_(std::move(other.stop_rx_)) {}
    ChatStreamGuard& operator=(ChatStreamGuard&&) = delete;
    ChatStreamGuard(const ChatStreamGuard&) = delete;
    ~ChatStreamGuard() { release(); }

    const std::string& request_id() const { return request_id_; }
    StopReceiver& stop_rx() { return stop_rx_; }
    App& app() { return *app_; }

    // The conversation in which a queued follow-up may be sent; set just
    // before release when the reply ended in a way that allows one.
    void set_handover(std::string conversation_id) { handover_ = std::move(conversation_id); }

    // Releases now (emit_chat_queue_update); later calls do nothing.
    void release();

private:
    App* app_;
    std::string request_id_;
    std::optional<std::string> handover_;
    StopReceiver stop_rx_;
};

Result<ChatStreamGuard> register_chat_stream(App& app, std::string request_id, ReplyOrigin origin);
Status set_chat_stream_conversation(ChatStreamGuard& guard, const std::string& conversation_id);
Status mark_chat_stream_ended(ChatStreamGuard& guard);
// Sets the hand-over conversation and releases.
void finish_chat_stream(ChatStreamGuard& guard, std::string conversation_id);

// Stops every workspace reply (sign-out, a sign-in with another session);
// their queued follow-ups are dropped without an event.
void stop_workspace_chat_streams(App& app);
// Stops every reply and asks the service to cancel the workspace ones.
void stop_all_chat_streams(App& app);

// The request ids registered now; "Chat lock" when the lock is unusable.
Result<std::unordered_set<std::string>> registered_request_ids(App& app);

}  // namespace kova_desktop::utility::chat
