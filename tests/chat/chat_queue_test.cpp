// The registry of running replies and the follow-up queue on it.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/test_app.hpp"
#include "utility/chat/chat_streams.hpp"
#include "utility/chat_queue/follow_up_text.hpp"
#include "utility/chat_queue/queue_action.hpp"
#include "utility/chat_queue/queue_state.hpp"

namespace kova_desktop::utility::chat_queue {
namespace {

using chat::ChatStreams;
using chat::RunningReply;

// An application with only the chat registry.
class ChatOnlyApp : public testing::TestApp {
public:
    // Skips the normal set-up and registers ChatStreams alone, the one state that with_reply looks
    // up.
    ChatOnlyApp()
        : testing::TestApp({.set_up = false, .add_states = [](App& app) { app.states().emplace<ChatStreams>(); }}) {}
};

// Two distinct ids of 36 characters, both acceptable for a follow-up; the length cases below are
// made by cutting or extending the first.
const std::string kId = "0f8fad5b-d9cb-469f-a165-70867728950e";
const std::string kId2 = "7c9e6679-7425-40de-944b-e07fc1f90ae7";

QueueAction add(const std::string& id, const std::string& text) {
    return AddToQueue{chat::Question{id, text, std::nullopt}};
}

// Applies an action to a registered reply under the lock.
template <class F>
auto with_reply(ChatOnlyApp& t, const std::string& request, F&& f) {
    // The lock is held until the function returns, so the result of f is complete before another
    // thread can change the reply. The request must be registered, since at() does not create an
    // entry.
    auto locked = t.app().state<ChatStreams>()->replies().lock();
    return f((*locked)->at(request));
}

TEST(FollowUpText, Utf16LengthAndTrim) {
    // The three characters take 1, 2 and 3 bytes in UTF-8 but one UTF-16 unit apiece. The emoji
    // below lies outside the basic plane and counts as two.
    EXPECT_EQ(utf16_length("aé€"), 3u);
    EXPECT_EQ(utf16_length("👋"), 2u);
    // Ideographic and no-break spaces are trimmed like ordinary ones, while the space between the
    // letters stays.
    EXPECT_EQ(trim_white_space("\u3000 a b\u00a0\n"), "a b");
    EXPECT_FALSE(has_visible_character(" \n\u2003"));
}

TEST(ChatQueue, FollowUpLengthAndIdRules) {
    ChatOnlyApp t;
    auto guard = chat::register_chat_stream(t.app(), "req", chat::WorkspaceOrigin{"acc", std::nullopt});
    ASSERT_TRUE(guard);
    struct Case {
        std::string id;
        std::string text;
        bool accepted;
    };
    // Length is counted after trimming and in UTF-16 units: 12,003 raw characters pass once the
    // three outer ones are gone, while 6,001 emoji count as 12,002 and fail. An id needs 36
    // characters but no fixed hyphen positions: the one without hyphens passes, while 35 or 37
    // characters, a letter outside hex or a "local_" prefix fail.
    std::vector<Case> cases = {
        {kId, std::string(12000, 'x'), true},
        {kId, std::string(12001, 'x'), false},
        {kId, "  " + std::string(12000, 'x') + "\n", true},
        {kId, "   \n", false},
        {kId, [] { std::string s; for (int i = 0; i < 6001; ++i) s += "😀"; return s; }(), false},
        {"0f8fad5bd9cb469fa16570867728950e0f8f", "hi", true},
        {kId.substr(1), "hi", false},
        {kId + "a", "hi", false},
        {"g" + kId.substr(1), "hi", false},
        {"local_" + kId, "hi", false},
    };
    for (const auto& c : cases) {
        auto result = with_reply(t, "req", [&](RunningReply& r) { return apply_chat_queue_action(r, "req", add(c.id, c.text)); });
        // The queue holds one question, so an accepted one is removed again; otherwise the next
        // valid case would be refused because the queue is full.
        EXPECT_EQ(result.ok(), c.accepted) << c.id << " / " << c.text.size();
        if (result.ok()) {
            (void)with_reply(t, "req", [&](RunningReply& r) { return apply_chat_queue_action(r, "req", QueueAction(RemoveFromQueue{c.id})); });
        } else {
            EXPECT_EQ(result.error().message, "Enter a follow-up of up to 12,000 characters");
        }
    }
    auto own = chat::register_chat_stream(t.app(), kId2, chat::WorkspaceOrigin{"acc", std::nullopt});
    // The id is well formed, but it equals the request's own id, and a reply cannot have itself as
    // its follow-up.
    auto same = with_reply(t, kId2, [&](RunningReply& r) { return apply_chat_queue_action(r, kId2, add(kId2, "hi")); });
    EXPECT_FALSE(same.ok());
}

// Walks one reply through its states in order: queued, conversation known, then stopping. Each
// refusal is checked by its message, since the same call can fail for different reasons depending
// on the state.
TEST(ChatQueue, AddRemoveSteerSequence) {
    ChatOnlyApp t;
    auto guard = chat::register_chat_stream(t.app(), "req", chat::WorkspaceOrigin{"acc", std::nullopt});
    ASSERT_TRUE(guard);
    auto first = with_reply(t, "req", [&](RunningReply& r) { return apply_chat_queue_action(r, "req", add(kId, "next?")); });
    ASSERT_TRUE(first);
    // The action can succeed without a value; adding must return one, which lets the caller wait
    // for the handover.
    ASSERT_TRUE(first->has_value());
    auto second = with_reply(t, "req", [&](RunningReply& r) { return apply_chat_queue_action(r, "req", add(kId2, "again")); });
    EXPECT_EQ(second.error().message, "A follow-up is already queued for this reply");
    // Removal names the question it means, so a late request for another id cannot drop the one
    // that is queued now.
    auto stale = with_reply(t, "req", [&](RunningReply& r) {
        return apply_chat_queue_action(r, "req", QueueAction(RemoveFromQueue{kId2}));
    });
    EXPECT_EQ(stale.error().message, "That question is no longer queued");
    auto early = with_reply(t, "req", [&](RunningReply& r) {
        return apply_chat_queue_action(r, "req", QueueAction(SteerWithQueued{kId}));
    });
    EXPECT_EQ(early.error().message, "Wait for the conversation to open before interrupting");
    // Steering was refused a moment ago for lack of a conversation; the same action with the same
    // id succeeds after this call.
    ASSERT_TRUE(chat::set_chat_stream_conversation(*guard, "conv"));
    auto steer = with_reply(t, "req", [&](RunningReply& r) {
        return apply_chat_queue_action(r, "req", QueueAction(SteerWithQueued{kId}));
    });
    ASSERT_TRUE(steer);
    auto outcome = guard->stop_rx().poll();
    // Steering stops the reply with the value true, whereas the sign-out test below expects false.
    ASSERT_TRUE(outcome && outcome->value && *outcome->value);
    auto late = with_reply(t, "req", [&](RunningReply& r) { return apply_chat_queue_action(r, "req", add(kId2, "x")); });
    EXPECT_EQ(late.error().message, "This reply is already stopping");
    // The question stays in the queue while the reply is stopping, and the state shows it together
    // with the steering flag.
    Json state = with_reply(t, "req", [&](RunningReply& r) { return chat_queue_state(r, "req"); });
    EXPECT_EQ(state["steering"], true);
    EXPECT_EQ(state["question"], (Json{{"id", kId}, {"text", "next?"}}));
}

TEST(ChatStreams, RegistrationAndRelease) {
    ChatOnlyApp t;
    {
        // The inner block ends the guard's life, and its destruction must free the request id for
        // the registration that follows.
        auto guard = chat::register_chat_stream(t.app(), "req", chat::WorkspaceOrigin{"acc", std::nullopt});
        ASSERT_TRUE(guard);
        auto again = chat::register_chat_stream(t.app(), "req", chat::WorkspaceOrigin{"acc", std::nullopt});
        EXPECT_EQ(again.error().message, "This request is already running");
    }
    EXPECT_TRUE(chat::register_chat_stream(t.app(), "req", chat::WorkspaceOrigin{"acc", std::nullopt}));
    EXPECT_TRUE(t.events().all().empty());  // nothing queued, nothing emitted
}

// One way for a reply to end. The field sent says whether the waiting follow-up gets a value
// through its handover or is reported back as unsent.
struct ReleaseCase {
    const char* name;
    bool handover;
    bool stop_first;
    bool sent;
};

TEST(ChatStreams, ReleaseHandsOverOrReportsUnsent) {
    // The cancelled case also has a conversation to hand over, yet it expects nothing to be sent:
    // a stop outranks the handover.
    std::vector<ReleaseCase> cases = {
        {"completed with conversation", true, false, true},
        {"cancelled by the user", true, true, false},
        {"failed without conversation", false, false, false},
    };
    for (const auto& c : cases) {
        ChatOnlyApp t;
        auto guard = chat::register_chat_stream(t.app(), "req", chat::WorkspaceOrigin{"acc", std::nullopt});
        ASSERT_TRUE(guard);
        auto queued = with_reply(t, "req", [&](RunningReply& r) { return apply_chat_queue_action(r, "req", add(kId, "q")); });
        ASSERT_TRUE(queued);
        // Sends the stop value directly on the reply's channel, before release reads the outcome.
        if (c.stop_first) with_reply(t, "req", [](RunningReply& r) { return r.stop.send(false); });
        if (c.handover) guard->set_handover("conv");
        // Release settles the queued follow-up, so the handover can be polled right after it
        // without waiting.
        guard->release();
        auto outcome = (*queued)->handover.poll();
        ASSERT_TRUE(outcome) << c.name;
        EXPECT_EQ(outcome->value.has_value(), c.sent) << c.name;
        auto events = t.events().named("utility-chat-queue");
        // The queued question was added by a direct call that emits nothing, so the single event
        // comes from release.
        ASSERT_EQ(events.size(), 1u) << c.name;
        EXPECT_EQ(events[0]["question"], nullptr);
        EXPECT_EQ(events[0]["revision"], 1);
        // The unsent key is present only when the follow-up was not handed over.
        EXPECT_EQ(events[0].contains("unsent"), !c.sent) << c.name;
        // The event goes to the launcher and chat windows, in that order.
        EXPECT_EQ(t.events().all()[0].labels, (std::vector<std::string>{"launcher", "chat"}));
    }
}

TEST(ChatStreams, SignOutStopsOnlyWorkspaceReplies) {
    ChatOnlyApp t;
    auto remote = chat::register_chat_stream(t.app(), "req", chat::WorkspaceOrigin{"acc", std::nullopt});
    // A reply from a local model does not depend on the workspace session, so sign-out must leave
    // its stop channel without a value.
    auto local = chat::register_chat_stream(t.app(), "local_x", chat::LocalOrigin{"m", 11434});
    auto queued = with_reply(t, "req", [&](RunningReply& r) { return apply_chat_queue_action(r, "req", add(kId, "q")); });
    chat::stop_workspace_chat_streams(t.app());
    auto stopped = remote->stop_rx().poll();
    ASSERT_TRUE(stopped && stopped->value);
    EXPECT_FALSE(*stopped->value);
    EXPECT_FALSE(local->stop_rx().poll().has_value());
    // The waiting side sees a closed channel and no handover, so it does not keep waiting after
    // sign-out.
    EXPECT_TRUE((*queued)->handover.poll()->closed);
    remote->release();
    // Sign-out has already dropped the question, so the later release has nothing to report and no
    // unsent event appears.
    EXPECT_TRUE(t.events().all().empty());
}

}  // namespace
}  // namespace kova_desktop::utility::chat_queue
