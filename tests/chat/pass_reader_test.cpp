// The event-stream rules of one model pass, without a network.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "utility/chat/pass_reader.hpp"

namespace kova_desktop::utility::chat {
namespace {

// Feeds event-stream text to a PassReader in chosen pieces and checks what one model pass yields.
// run() gives the reader a ReplyState and a FakeEffects, feeds the pieces with made-up times and
// then calls finish(). The Outcome it returns joins the status, a pending tool call, the recorded
// effects and the reply as the reader left it. In Recorded, `events`, `texts` and `conversations`
// grow together in emit(), so one index means the same event in all three.
struct Recorded {
    std::vector<Json> events;
    // The whole answer so far at each emit, not the latest delta: "a" followed by " " is recorded
    // as "a ".
    std::vector<std::string> texts;
    // Empty for events that come before the conversation is known.
    std::vector<std::optional<std::string>> conversations;
    std::vector<std::string> recorded_conversations;
    int ended = 0;
    int saved_metrics = 0;
};

class FakeEffects final : public ReplyEffects {
public:
    Recorded r;
    Status record_conversation(const std::string& id) override {
        r.recorded_conversations.push_back(id);
        return {};
    }
    Status mark_ended() override {
        ++r.ended;
        return {};
    }
    // Writes the metrics into the event itself. The reader calls this before emit(), so the
    // forwarded done event carries them.
    void save_metrics(const response_metrics::ResponseMetrics& m, const std::string&, Json& event) override {
        ++r.saved_metrics;
        event["metrics"] = m.to_json();
    }
    void emit(const Json& event, const std::optional<std::string>& conv, const std::string& text) override {
        r.events.push_back(event);
        r.conversations.push_back(conv);
        r.texts.push_back(text);
    }
};

// What a run leaves behind. `status` keeps its default, success, unless feed() or finish() fails,
// and `pending_call` is set only when finish() succeeds and returns a call.
struct Outcome {
    Status status;          // feed or finish failure
    std::optional<Json> pending_call;
    Recorded recorded;
    ReplyState reply;
};

// Feeds `body` in the given pieces, then ends the body.
Outcome run(const std::vector<std::string>& pieces, std::optional<std::string> conversation = std::nullopt) {
    Outcome out;
    out.reply.conversation_id = std::move(conversation);
    // Opens the pass that the metrics count; without it `passes` could not be 1 in the done event.
    out.reply.timer.begin_pass();
    FakeEffects effects;
    PassReader reader(out.reply, effects);
    auto t = response_metrics::Clock::now();
    for (const auto& piece : pieces) {
        // Time moves by 10 ms per piece without sleeping, so text in one piece shares one arrival
        // time, and cutting the stream differently changes the metrics.
        t += std::chrono::milliseconds(10);
        auto fed = reader.feed(piece, t);
        if (!fed) {
            out.status = fed;
            // The effects are local to this function, so they are copied out on failure too. Tests
            // count the events forwarded before the error.
            out.recorded = effects.r;
            return out;
        }
    }
    // Reached only when every piece was accepted. finish() decides whether the body ended
    // properly, and its value is itself optional: a tool call or nothing.
    auto end = reader.finish();
    if (end)
        out.pending_call = *end;
    else
        out.status = Error(end.error().message);
    out.recorded = effects.r;
    return out;
}

Outcome run_whole(const std::string& body, std::optional<std::string> conversation = std::nullopt) {
    return run({body}, std::move(conversation));
}

std::string block(const std::string& data) { return "data: " + data + "\n\n"; }

// Mixes what the reader must skip or tolerate: a comment block, `event:` and `id:` lines, CRLF
// line ends before a bare newline, and an extra newline after done. The two-byte é and four-byte
// emoji let a cut fall inside a character.
const std::string kStream = ": keep-alive\n\n"
                            "event: message\nid: 1\r\ndata: {\"type\":\"start\",\"conversationId\":\"c1\"}\r\n\n" +
                            block(R"({"type":"delta","text":"Hé"})") + block(R"({"type":"draft","text":"x"})") +
                            block(R"({"type":"delta","text":"llo 👋"})") +
                            block(R"({"type":"done","outputTokens":3,"details":{"inputTokens":5}})") + "\n";

TEST(PassReader, SameEventsAtEveryByteBoundary) {
    Outcome whole = run_whole(kStream);
    ASSERT_TRUE(whole.status.ok()) << whole.status.error().message;
    // start, delta, draft, delta and done; the keep-alive comment yields no event.
    ASSERT_EQ(whole.recorded.events.size(), 5u);
    EXPECT_EQ(whole.recorded.events[0]["type"], "start");
    EXPECT_EQ(whole.recorded.texts.back(), "Héllo 👋");
    EXPECT_TRUE(whole.reply.done);
    for (std::size_t a = 0; a <= kStream.size(); ++a) {
        // The pieces are [0,a), [a,b) and [b,end). With b == a the middle piece is empty, so a
        // single cut is tried at each offset, while the second cut moves on in steps of 7.
        for (std::size_t b = a; b <= kStream.size(); b += 7) {
            Outcome split = run({kStream.substr(0, a), kStream.substr(a, b - a), kStream.substr(b)});
            ASSERT_TRUE(split.status.ok()) << a << "/" << b;
            std::vector<Json> without_metrics = split.recorded.events;
            std::vector<Json> expected = whole.recorded.events;
            // The last event is done, whose metrics depend on the arrival times and so on the
            // cuts. The rest must match exactly.
            without_metrics.back().erase("metrics");
            expected.back().erase("metrics");
            ASSERT_EQ(without_metrics, expected) << a << "/" << b;
            ASSERT_EQ(split.recorded.texts, whole.recorded.texts);
        }
    }
}

TEST(PassReader, BlockSizeLimit) {
    const std::size_t limit = 131072;
    // A block of exactly the limit before its blank line, then done.
    std::string data = R"({"type":"draft","pad":")";
    std::string tail = R"("})";
    // The 6 is the length of "data: ". With 23 bytes before the padding and 2 after it, 131041
    // letters bring the block to 131072 bytes, not counting the blank line.
    std::string big = "data: " + data + std::string(limit - 6 - data.size() - tail.size(), 'a') + tail;
    ASSERT_EQ(big.size(), limit);
    Outcome ok = run_whole(big + "\n\n" + block(R"({"type":"done"})"));
    EXPECT_TRUE(ok.status.ok()) << ok.status.error().message;

    std::string over = "data: " + data + std::string(limit + 1 - 6 - data.size() - tail.size(), 'a') + tail;
    Outcome too_big = run_whole(over + "\n\n" + block(R"({"type":"done"})"));
    ASSERT_FALSE(too_big.status.ok());
    EXPECT_EQ(too_big.status.error().message, "Chat event exceeds transport limit");

    // An unterminated block is bound by the same limit, so a sender that leaves out the blank line
    // cannot make the buffer grow without end.
    Outcome no_blank = run({std::string(limit + 1, 'x')});
    ASSERT_FALSE(no_blank.status.ok());
    EXPECT_EQ(no_blank.status.error().message, "Chat event exceeds transport limit");
    // At exactly the limit the size is accepted, and the failure is the ordinary one for a body
    // that ends without a closing event.
    Outcome at_limit = run({std::string(limit, 'x')});
    EXPECT_EQ(at_limit.status.error().message, "Chat ended before completion. Open its history to inspect the saved turn.");
}

TEST(PassReader, AnswerLimit) {
    const std::size_t limit = 262144;
    // Each delta carries 65536 letters. The answer limit is twice the block limit, so the full
    // answer cannot arrive in one event.
    std::string quarter(limit / 4, 'a');
    std::string body;
    for (int i = 0; i < 4; ++i) body += block(R"({"type":"delta","text":")" + quarter + "\"}");
    Outcome exact = run_whole(body + block(R"({"type":"done"})"));
    EXPECT_TRUE(exact.status.ok());
    EXPECT_EQ(exact.reply.assistant_text.size(), limit);
    // Four quarters fill the limit exactly; one more byte must fail.
    Outcome over = run_whole(body + block(R"({"type":"delta","text":"b"})"));
    ASSERT_FALSE(over.status.ok());
    EXPECT_EQ(over.status.error().message, "Chat answer exceeds limit");
}

// One body and how it must end. `events` counts what was forwarded, including events sent before a
// failure.
struct EndCase {
    const char* name;
    std::string body;
    const char* error;  // nullptr: success
    std::size_t events;
};

TEST(PassReader, EventRulesAndEndings) {
    const char* incomplete = "Chat ended before completion. Open its history to inspect the saved turn.";
    // Some rows pin down an order of checks or a parsing choice. Text after done is reported as
    // unexpected even when it is not JSON. With CRLF separators there is no "\n\n", so the block
    // never completes and no event comes out. In "first data line counts", draft is forwarded and
    // the second line ignored; otherwise the later done block would come after the end and fail.
    std::vector<EndCase> cases = {
        {"done then blank lines", block(R"({"type":"done"})") + "\n\n\r\n", nullptr, 1},
        {"error event ends well", block(R"({"type":"error","message":"Model failed"})"), nullptr, 1},
        {"no closing event", block(R"({"type":"delta","text":"a"})"), incomplete, 1},
        {"unfinished data line", block(R"({"type":"done"})") + "data: {\"ty", incomplete, 1},
        {"crlf separators", "data: {\"type\":\"done\"}\r\n\r\n", incomplete, 0},
        {"data after done", block(R"({"type":"done"})") + block("not json"), "Unexpected event after this model pass", 1},
        {"comment after done", block(R"({"type":"done"})") + ": ping\n\n", nullptr, 1},
        {"no space after colon is skipped", "data:{\"type\":\"delta\",\"text\":\"x\"}\n\n" + block(R"({"type":"done"})"), nullptr, 1},
        {"first data line counts",
         "data: {\"type\":\"draft\"}\ndata: {\"type\":\"done\"}\n\n" + block(R"({"type":"done"})"), nullptr, 2},
        {"not json", block("{"), "Invalid chat event", 0},
        {"repeated member, the last one wins", block(R"({"type":"delta","type":"done"})"), nullptr, 1},
        {"unknown type", block(R"({"type":"judgment"})"), "Unknown chat event", 0},
        {"type not text", block(R"({"type":1})"), "Unknown chat event", 0},
        {"not an object", block("[1]"), "Unknown chat event", 0},
        {"tool call without call", block(R"({"type":"tool_call"})"), "Missing desktop call", 0},
        {"delta without text", block(R"({"type":"delta"})"), "Invalid assistant delta", 0},
        {"bad utf-8", "data: {\"type\":\"draft\",\"t\":\"\xC3\x28\"}\n\n", "Invalid chat encoding", 0},
        {"conversation changes",
         block(R"({"type":"start","conversationId":"a"})") + block(R"({"type":"delta","text":"x","conversationId":"b"})"),
         "Chat changed during the request", 1},
        {"non-text conversation ignored",
         block(R"({"type":"start","conversationId":"a"})") + block(R"({"type":"done","conversationId":7})"), nullptr, 2},
    };
    for (const auto& c : cases) {
        Outcome out = run_whole(c.body);
        if (c.error) {
            // Stops at the first body wrongly accepted, since the next line reads error(), which
            // needs a failed status.
            ASSERT_FALSE(out.status.ok()) << c.name;
            EXPECT_EQ(out.status.error().message, c.error) << c.name;
        } else {
            EXPECT_TRUE(out.status.ok()) << c.name << ": " << out.status.error().message;
        }
        EXPECT_EQ(out.recorded.events.size(), c.events) << c.name;
    }
}

// A model failure is a proper end of the stream: the status is ok, mark_ended() runs once and the
// event is forwarded, but `done` stays false. Callers need both to tell success from failure.
TEST(PassReader, ErrorEventMarksEndedAndIsForwarded) {
    Outcome out = run_whole(block(R"({"type":"error","message":"Busy"})"), "c");
    ASSERT_TRUE(out.status.ok());
    EXPECT_EQ(out.recorded.ended, 1);
    EXPECT_EQ(out.recorded.events[0]["message"], "Busy");
    EXPECT_FALSE(out.reply.done);
}

// The call comes back through finish() instead of emit(), so start is the one event recorded.
// mark_ended() is not called either, unlike after an error event.
TEST(PassReader, ToolCallIsKeptNotForwarded) {
    Outcome out = run_whole(block(R"({"type":"start","conversationId":"c"})") +
                            block(R"({"type":"tool_call","call":{"id":"1","name":"desktop_snapshot","arguments":{}}})"));
    ASSERT_TRUE(out.status.ok());
    ASSERT_TRUE(out.pending_call.has_value());
    EXPECT_EQ((*out.pending_call)["id"], "1");
    EXPECT_EQ(out.recorded.events.size(), 1u);
    EXPECT_EQ(out.recorded.ended, 0);
}

TEST(PassReader, EventsBeforeStartHaveNoConversation) {
    Outcome out = run_whole(block(R"({"type":"delta","text":"a"})") + block(R"({"type":"start","conversationId":"c"})") +
                            block(R"({"type":"delta","text":" "})") + block(R"({"type":"done","outputTokens":2})"));
    ASSERT_TRUE(out.status.ok());
    EXPECT_FALSE(out.recorded.conversations[0].has_value());
    // The start event already carries the conversation it announces, so the id is taken over
    // before the event is emitted.
    EXPECT_EQ(out.recorded.conversations[1], "c");
    EXPECT_EQ(out.recorded.recorded_conversations, std::vector<std::string>{"c"});
    EXPECT_EQ(out.recorded.texts[2], "a ");
    // Only "a" counted as a token; done carries metrics since the conversation is known.
    ASSERT_TRUE(out.recorded.events.back().contains("metrics"));
    EXPECT_EQ(out.recorded.events.back()["metrics"]["passes"], 1);
    EXPECT_TRUE(out.recorded.events.back()["metrics"]["longestPauseMs"].is_null());
}

// The conversation is given here, so its absence cannot be why metrics are missing. No delta
// arrived and the output count is negative; done is still forwarded, just without metrics.
TEST(PassReader, DoneWithoutTokensStoresNoMetrics) {
    Outcome out = run_whole(block(R"({"type":"done","outputTokens":-1})"), "c");
    ASSERT_TRUE(out.status.ok());
    EXPECT_EQ(out.recorded.saved_metrics, 0);
    EXPECT_FALSE(out.recorded.events[0].contains("metrics"));
}

}  // namespace
}  // namespace kova_desktop::utility::chat
