// A chat turn through the real command gate against the fake workspace
// service: the request, the relayed events, failures, cancel, steering and
// the follow-up queue.

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <atomic>
#include <cstdint>
#include <thread>

#include <nlohmann/json.hpp>

#include "connection/session_memory.hpp"
#include "fakes/workspace_service/fake_workspace_service.hpp"
#include "json/strict_json.hpp"
#include "support/test_app.hpp"
#include "utility/chat/chat_streams.hpp"
#include "utility/chat/workspace_stream.hpp"
#include "utility/utility_state.hpp"

namespace kova_desktop {
namespace {

using namespace std::chrono_literals;
using testing::FakeReply;
using testing::FakeWorkspaceService;
using testing::TestApp;

// Runs chat turns against a fake workspace service and checks both what the service receives and
// what the pages are shown. Scripted replies go into the service, a command is sent through the
// gate, and the events it causes pile up in the test app, from which the tests read them back. A
// turn can be awaited in one call, or started and collected later, so that cancel, steer and queue
// commands can reach it while it runs. The later fixture skips the command and calls the stream
// reader directly to give it a short time limit. Most tests share one scripted path, so the order
// in which replies are set matters.
const std::string kStreamPath = "/api/desktop-ai/stream";
const std::string kCancelPath = "/api/desktop-ai/cancel";
const std::string kFollowUpId = "0f8fad5b-d9cb-469f-a165-70867728950e";

// One server-sent event: a data line and the blank line that closes it. Without the second newline
// the reader could not tell that the event is complete.
std::string sse(const std::string& data) { return "data: " + data + "\n\n"; }

class ChatStreamTest : public ::testing::Test {
protected:
    // The launcher must be on and a session cookie present, or the commands are refused before
    // they reach the service. The cookie guard is released when SetUp returns, before a command
    // needs it.
    void SetUp() override {
        service.export_environment();
        ASSERT_TRUE(t.setup_status().ok()) << t.setup_status().error().message;
        t.app().state<utility::UtilityState>()->launcher_enabled = true;
        auto cookie = t.app().state<connection::SessionMemory>()->cookie().lock();
        **cookie = "__Host-kova_session=s3cret";
    }
    // Follow-up runners and cancels run on their own; let them finish while
    // the fake service is still there.
    void TearDown() override { t.runtime().blocking().wait_idle(); }

    // `extra` is pasted straight after the prompt member, so it has to bring its own leading
    // comma: `,"model":"m1"` gives `"prompt":"Hi","model":"m1"}`.
    std::string input(const std::string& request, const std::string& extra = "") {
        return R"({"input":{"requestId":")" + request + R"(","accountId":"acc","prompt":"Hi")" + extra +
               R"(},"onEvent":"__CHANNEL__:1"})";
    }

    // Starts a stream without waiting; `wait_answer` collects it.
    void start(const std::string& payload, const std::string& label = "launcher") {
        auto parsed = json::parse_payload(payload);
        // A failed ASSERT leaves this helper only; the test that called it goes on.
        ASSERT_TRUE(parsed);
        // The callback keeps the outcome in the fixture, so one answer can be held at a time. A
        // test that starts a second turn has to reset `answer` first.
        CommandCall call{"utility_chat_stream", CommandPayload(std::move(parsed).value()), label,
                         [this](CommandOutcome outcome) {
                             std::lock_guard lock(mutex);
                             answer = std::move(outcome);
                             // The main loop looks at its condition again when woken. Without
                             // this, `wait_answer` could sleep on although the answer is already
                             // stored.
                             t.runtime().main().wake();
                         }};
        handle_command(t.app(), std::move(call));
    }
    // Drives the main loop until the callback of `start` has stored an outcome, then returns a
    // copy. The stored one stays, so a second call without a reset returns the old answer at once.
    CommandOutcome wait_answer() {
        t.runtime().main().run_until([&] {
            std::lock_guard lock(mutex);
            return answer.has_value();
        });
        // The lock taken inside the condition ended with that lambda, so reading the answer needs
        // its own.
        std::lock_guard lock(mutex);
        return *answer;
    }

    // A copy of what the page's channel has received since the test began. It is not cleared
    // between turns, so tests with several turns compare against an earlier count.
    std::vector<Json> channel() {
        std::vector<Json> out;
        for (const auto& m : t.events().messages()) out.push_back(m.payload);
        return out;
    }
    // Payloads of the window events with this name, in the order they were emitted and over the
    // whole test, not per turn.
    std::vector<Json> window_events(const std::string& name) {
        std::vector<Json> out;
        for (const auto& e : t.events().events())
            if (e.name == name) out.push_back(e.payload);
        return out;
    }

    // Members are destroyed in reverse order, so the app, declared after the service, goes first
    // and never outlives the server it talks to.
    FakeWorkspaceService service;
    TestApp t;
    // Guards `answer`, which the command's callback writes and the waiting test reads.
    std::mutex mutex;
    std::optional<CommandOutcome> answer;
};

// The full path of a good turn: the outgoing request, the raw events on the channel, and the
// enriched copies sent to the windows.
TEST_F(ChatStreamTest, RelaysStartDeltasAndDoneWithMetrics) {
    // The start event takes 50 bytes and the first delta 37. The cut at byte 30 therefore splits
    // the start event, which the reader must join again, while the cut at 87 falls exactly between
    // two events.
    std::string body = sse(R"({"type":"start","conversationId":"conv-1"})") + sse(R"({"type":"delta","text":"Hel"})") +
                       sse(R"({"type":"delta","text":"lo"})") + sse(R"({"type":"done","outputTokens":2})");
    // Pieces cut through events and through a multi-byte character's neighbours.
    service.on("POST", kStreamPath, FakeReply::events({body.substr(0, 30), body.substr(30, 57), body.substr(87)}, 20ms));

    auto outcome = t.call("utility_chat_stream", input("req-1", R"(,"model":"m1","appContext":"ctx")"), "launcher");
    ASSERT_TRUE(outcome.ok()) << testing::error_text(outcome);
    // The answer itself carries nothing; the text travels in the events alone.
    EXPECT_TRUE(outcome.json().is_null());

    auto messages = channel();
    // Start, two deltas and done: one message for each event, however the bytes were cut.
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_EQ(messages[0]["type"], "start");
    EXPECT_EQ(messages[1]["text"], "Hel");
    EXPECT_EQ(messages[3]["type"], "done");
    ASSERT_TRUE(messages[3].contains("metrics"));
    EXPECT_EQ(messages[3]["metrics"]["passes"], 1);
    // The time to the first token differs from run to run, so just its type is checked.
    EXPECT_TRUE(messages[3]["metrics"]["ttftMs"].is_number_unsigned());

    auto windows = window_events("utility-chat-event");
    ASSERT_EQ(windows.size(), 4u);
    // Window events carry the text so far, not the piece: after "Hel" and "lo" the third one holds
    // "Hello". A window can then show the reply without having seen the earlier deltas.
    EXPECT_EQ(windows[2]["assistantText"], "Hello");
    // The delta itself names no conversation; the id was remembered from the start event.
    EXPECT_EQ(windows[2]["conversationId"], "conv-1");
    EXPECT_EQ(windows[2]["requestId"], "req-1");
    EXPECT_EQ(t.events().events()[0].labels, (std::vector<std::string>{"launcher", "chat"}));

    auto seen = service.requests_to(kStreamPath);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].cookie, "__Host-kova_session=s3cret");
    EXPECT_EQ(seen[0].origin, service.origin());
    // The text is compared byte for byte, so key order counts. Members the page left out are
    // filled in: `images` is an empty list, and the three flags are true.
    EXPECT_EQ(seen[0].body,
              R"({"accountId":"acc","appContext":"ctx","images":[],"model":"m1","prompt":"Hi","quickTake":true,)"
              R"("requestId":"req-1","richVisuals":true,"richWidgets":true})");
    // The registration is gone once the command answered.
    EXPECT_TRUE(utility::chat::register_chat_stream(t.app(), "req-1", utility::chat::WorkspaceOrigin{"acc", {}}));
}

// One scripted reply and the sentence it must end in. `name` appears in the failure output to tell
// which row broke.
struct FailureCase {
    const char* name;
    FakeReply reply;
    const char* sentence;
};

// Each failure has to show up twice with the same words: as the command's error and as a closing
// error event on the channel.
TEST_F(ChatStreamTest, FailuresEndTheReplyWithTheirSentence) {
    // The rows pin how the sentence is chosen. A text `message` or `error` from the service is
    // used as it is: with `"message":5` the number is passed over and "Denied" is taken. Readable
    // JSON with neither gives "Chat unavailable", and a body that is no JSON gives "Invalid chat
    // error response". With status 200 the content type is checked first, and its case matters.
    // After that the order of the events decides.
    std::vector<FailureCase> cases = {
        {"error string", FakeReply::json(403, R"({"error":"No access"})"), "No access"},
        {"message not text", FakeReply::json(403, R"({"message":5,"error":"Denied"})"), "Denied"},
        {"empty error body", FakeReply::text(500, "", "application/json"), "Invalid chat error response"},
        {"HTML error body", FakeReply::text(502, "<html><h1>Bad gateway</h1></html>", "text/html"),
         "Invalid chat error response"},
        {"repeated error member", FakeReply::json(403, R"({"error":"first","error":"No access"})"), "No access"},
        {"neither text", FakeReply::json(500, R"({"detail":"x"})"), "Chat unavailable"},
        {"html", FakeReply::text(200, sse(R"({"type":"done"})"), "text/html"), "Server does not support streaming chat"},
        {"capital type", FakeReply::text(200, sse(R"({"type":"done"})"), "Text/Event-Stream"),
         "Server does not support streaming chat"},
        {"no closing event", FakeReply::events({sse(R"({"type":"delta","text":"a"})")}),
         "Chat ended before completion. Open its history to inspect the saved turn."},
        {"text after done", FakeReply::events({sse(R"({"type":"done"})") + sse(R"({"type":"draft"})")}),
         "Unexpected event after this model pass"},
        {"tool call without windows",
         FakeReply::events({sse(R"({"type":"start","conversationId":"c"})") +
                            sse(R"({"type":"tool_call","call":{"id":"1","name":"desktop_snapshot","arguments":{}}})")}),
         "This message has no desktop access"},
    };
    int n = 0;
    for (auto& c : cases) {
        // Setting a reply for the same path again replaces the previous row's reply.
        service.on("POST", kStreamPath, c.reply);
        // Messages pile up across the rows, so `back()` could be one left by the row before. The
        // count taken here proves that this turn added its own.
        std::size_t before = t.events().messages().size();
        auto outcome = t.call("utility_chat_stream", input("req-f" + std::to_string(++n)), "launcher");
        EXPECT_EQ(testing::error_text(outcome), c.sentence) << c.name;
        auto messages = channel();
        ASSERT_GT(messages.size(), before) << c.name;
        EXPECT_EQ(messages.back(), (Json{{"type", "error"}, {"message", c.sentence}})) << c.name;
    }
    // A charset parameter after the type is accepted.
    service.on("POST", kStreamPath,
               FakeReply::text(200, sse(R"({"type":"done"})"), "text/event-stream; charset=utf-8"));
    // The type is compared without its parameters, so a charset does not turn a valid stream into
    // a refused one.
    EXPECT_TRUE(t.call("utility_chat_stream", input("req-ok"), "launcher").ok());
}

// A key given twice in one object does not break the event: the last value counts. Just a usage
// record that repeats one of its own direct members loses its values.
TEST_F(ChatStreamTest, RepeatedMembersKeepTheLastValueAndSpoilOnlyTheirUsageRecord) {
    struct Case {
        const char* name;
        std::string done;
        // Null means that the usage record was dropped and the metric is unknown.
        Json input_tokens;  // in the done event's metrics
        Json provider;
    };
    // In the first row `inputTokens` is 5 and then 6, so neither is trusted and the provider goes
    // too. In the second the repeat sits one level down in `raw`, and in the third outside
    // `details`, so 5 and "p" stay. In the last row the first `details` has a repeat, but it is
    // replaced as a whole by the second, which has none.
    const std::vector<Case> cases = {
        {"repeat in the usage",
         R"({"type":"done","outputTokens":2,"details":{"inputTokens":5,"provider":"p","inputTokens":6}})", nullptr,
         nullptr},
        {"repeat deeper inside the usage",
         R"({"type":"done","outputTokens":2,"details":{"inputTokens":5,"provider":"p","raw":{"n":1,"n":2}}})", 5, "p"},
        {"repeat in the event",
         R"({"type":"done","note":"a","outputTokens":2,"details":{"inputTokens":5,"provider":"p"},"note":"b"})", 5, "p"},
        {"usage record given twice",
         R"({"type":"done","details":{"inputTokens":1,"inputTokens":1},"outputTokens":2,"details":{"inputTokens":5,"provider":"p"}})", 5,
         "p"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service.on("POST", kStreamPath,
                   FakeReply::events({sse(R"({"type":"start","conversationId":"conv-r"})") +
                                      sse(R"({"type":"delta","text":"ignored","text":"Hel"})") +
                                      sse(R"({"type":"delta","text":"lo"})") + sse(c.done)}));
        // The channel keeps the messages of earlier rows, so this turn's four start at index
        // `before`: start, "Hel", "lo", done.
        std::size_t before = channel().size();
        auto outcome = t.call("utility_chat_stream", input("req-r" + std::to_string(++n)), "launcher");
        ASSERT_TRUE(outcome.ok()) << testing::error_text(outcome);
        auto messages = channel();
        ASSERT_EQ(messages.size(), before + 4);
        // The event held "ignored" and then "Hel" under the same key.
        EXPECT_EQ(messages[before + 1]["text"], "Hel");
        const Json& done = messages.back();
        EXPECT_EQ(done["type"], "done");
        ASSERT_TRUE(done.contains("metrics"));
        // `done` is const, and nlohmann's const `operator[]` requires the key to exist. An unknown
        // value must therefore be present as null, not left out.
        EXPECT_EQ(done["metrics"]["inputTokens"], c.input_tokens);
        EXPECT_EQ(done["metrics"]["provider"], c.provider);
        // This count stands in the event itself, outside `details`, so it survives in the first
        // row as well.
        EXPECT_EQ(done["metrics"]["outputTokens"], 2);
        EXPECT_EQ(window_events("utility-chat-event").back()["assistantText"], "Hello");
    }
}

// The highest resident size of this process so far, in bytes.
std::uint64_t peak_resident_bytes() {
    // The kernel keeps this as a high-water mark for the whole process. It never falls, so earlier
    // tests may already have raised it and just the growth between two readings says something.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux counts `ru_maxrss` in KiB: a value of 2048 is 2,097,152 bytes.
    return static_cast<std::uint64_t>(usage.ru_maxrss) * 1024;
}

// An error body has to be read to find its sentence, so the reading needs a limit. Both replies go
// past it, one as JSON that is very long and one as HTML that does not end.
TEST_F(ChatStreamTest, AHugeErrorBodyEndsTheReplyWithBoundedMemory) {
    // The JSON string is opened here and then stretched by the filler, so what has been read up to
    // the limit is not yet a complete document.
    FakeReply huge = FakeReply::json(500, R"({"error":")");
    huge.filler_bytes = std::uint64_t{3} << 29;  // 1.5 GiB, generated as it is sent
    huge.filler = 'x';
    FakeReply endless = FakeReply::text(503, "<html>", "text/html");
    // A chunked HTTP reply announces no total length, so the limit can be noticed only by counting
    // the bytes as they arrive.
    endless.chunked = true;
    endless.filler_bytes = FakeReply::kEndless;
    const std::uint64_t peak_before = peak_resident_bytes();
    int n = 0;
    for (const auto& reply : {huge, endless}) {
        service.on("POST", kStreamPath, reply);
        auto outcome = t.call("utility_chat_stream", input("req-h" + std::to_string(++n)), "launcher");
        // The HTML reply gets this sentence too, not the "Invalid chat error response" that a
        // short HTML body gives: the size is decided before the content.
        EXPECT_EQ(testing::error_text(outcome), "Chat error response exceeds the 8 MiB limit");
    }
    // The peak cannot fall, so the unsigned subtraction does not wrap. 128 MiB leaves ample room
    // above the 8 MiB limit, yet is far below the 1.5 GiB that a reader without a limit would have
    // stored.
    EXPECT_LT(peak_resident_bytes() - peak_before, std::uint64_t{128} << 20);
}

// An error sent by the service as an event is a proper end of the stream. The page learns of it
// from the event, and the command itself succeeds, unlike the failures above.
TEST_F(ChatStreamTest, ErrorEventIsForwardedAndEndsWell) {
    service.on("POST", kStreamPath, FakeReply::events({sse(R"({"type":"error","message":"Model busy"})")}));
    auto outcome = t.call("utility_chat_stream", input("req-e"), "launcher");
    EXPECT_TRUE(outcome.ok()) << testing::error_text(outcome);
    // Exactly one message: no second error about a missing done event is added after it.
    ASSERT_EQ(channel().size(), 1u);
    EXPECT_EQ(channel()[0]["message"], "Model busy");
}

// Requests that are refused before the service is contacted, and the sentence for each reason.
TEST_F(ChatStreamTest, ChecksBeforeTheStream) {
    // The same command is accepted from the launcher; here the attached window together with the
    // label "main" is what gets it refused.
    auto refused = t.call("utility_chat_stream", input("req-w", R"(,"desktopTools":[{"id":"w","app":"a","title":"t"}])"), "main");
    EXPECT_EQ(testing::error_text(refused), "Open AI in the launcher to use Mac apps");
    // Three images break the limit on the request. The single one below passes that check and
    // fails later, when its id is looked up.
    auto images = t.call("utility_chat_stream", input("req-i", R"(,"imageIds":["a","b","c"])"), "launcher");
    EXPECT_EQ(testing::error_text(images), "Chat input exceeds the request limit");
    auto attached = t.call("utility_chat_stream", input("req-j", R"(,"imageIds":["a"])"), "launcher");
    // An id that names no clipboard entry ends the turn before it is sent.
    EXPECT_EQ(testing::error_text(attached), "Clipboard entry unavailable");
    // 101 characters are too long for a request id.
    auto long_id = t.call("utility_chat_stream", input(std::string(101, 'r')), "launcher");
    EXPECT_EQ(testing::error_text(long_id), "Chat input exceeds the request limit");
    t.app().state<utility::UtilityState>()->launcher_enabled = false;
    EXPECT_EQ(testing::error_text(t.call("utility_chat_stream", input("req-l"), "launcher")),
              "Enable Launcher in Desktop settings");
    // Neither the service nor the channel has seen anything from the five refused calls.
    EXPECT_TRUE(service.requests_to(kStreamPath).empty());
    EXPECT_TRUE(channel().empty());

    // A null list is an absent one, as for every optional member.
    t.app().state<utility::UtilityState>()->launcher_enabled = true;
    // No reply is scripted for this turn, so its outcome is left open. `rfind` with position 0
    // tests for a prefix, and `npos` says that the error, if there is one, does not come from
    // decoding the arguments.
    auto null_list = t.call("utility_chat_stream", input("req-k", R"(,"imageIds":null,"desktopTools":null)"), "launcher");
    EXPECT_EQ(testing::error_text(null_list).rfind("invalid args", 0), std::string::npos) << testing::error_text(null_list);
}

// Cancel has to do two things: end the local reply quickly with "Stopped" and pass the request id
// on to the service.
TEST_F(ChatStreamTest, CancelStopsARunningReplyAndTellsTheService) {
    FakeReply held = FakeReply::events({sse(R"({"type":"start","conversationId":"c9"})") + sse(R"({"type":"delta","text":"par"})")});
    // The connection stays open after the two events, so the reply cannot end by itself while the
    // test runs. An end within 10 seconds must come from the cancel.
    held.hold_open = 30s;
    service.on("POST", kStreamPath, held);
    service.on("POST", kCancelPath, FakeReply::json(200, R"({"ok":true})"));
    start(input("req-c"));
    // The request having arrived does not mean that its events were relayed. The poll that follows
    // gives them up to 500 times 10 ms, 5 seconds, so that the message count below is certain.
    ASSERT_TRUE(service.wait_for_requests(kStreamPath, 1, 10s));
    // Wait until the first events are through, then cancel.
    for (int i = 0; i < 500 && channel().size() < 2; ++i) std::this_thread::sleep_for(10ms);
    auto started = std::chrono::steady_clock::now();
    auto cancelled = t.call("utility_chat_cancel", R"({"input":{"requestId":"req-c"}})");
    EXPECT_TRUE(cancelled.ok()) << testing::error_text(cancelled);
    auto outcome = wait_answer();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
    EXPECT_EQ(testing::error_text(outcome), "Stopped");
    auto messages = channel();
    // Start, the delta "par" and the closing error; the text already shown is not taken back.
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[2], (Json{{"type", "error"}, {"message", "Stopped"}}));
    auto cancels = service.requests_to(kCancelPath);
    ASSERT_EQ(cancels.size(), 1u);
    // A plain cancel sends just the id. Steering adds a `steer` member to the same request.
    EXPECT_EQ(cancels[0].body, R"({"requestId":"req-c"})");
}

// A question queued during a reply becomes a turn of its own once that reply ends well, without
// the page sending it.
TEST_F(ChatStreamTest, QueuedFollowUpIsSentWhenTheReplyEnds) {
    // The 400 ms between the events keep the first reply running while the question is queued. Had
    // it ended already, the add would be refused.
    FakeReply first = FakeReply::events({sse(R"({"type":"start","conversationId":"c5"})"), sse(R"({"type":"done"})")}, 400ms);
    // `then` lines replies up for one use each: the first turn gets this one and the follow-up the
    // next.
    service.then("POST", kStreamPath, first);
    service.then("POST", kStreamPath, FakeReply::events({sse(R"({"type":"delta","text":"second"})") + sse(R"({"type":"done"})")}));
    start(input("req-q", R"(,"model":"m2")"));
    ASSERT_TRUE(service.wait_for_requests(kStreamPath, 1, 10s));
    std::string add = R"({"requestId":"req-q","input":{"action":"add","question":{"id":")" + kFollowUpId +
                      R"(","text":"And then?","pdfContext":"doc"}}})";
    // The turn was started from the launcher and the question is added from the chat window: the
    // queue belongs to the request, not to the window.
    auto queued = t.call("utility_chat_queue", add, "chat");
    ASSERT_TRUE(queued.ok()) << testing::error_text(queued);
    // The answer leaves out `pdfContext`, although the queue keeps it; it appears again in the
    // request sent later.
    EXPECT_EQ(queued.json()["question"], (Json{{"id", kFollowUpId}, {"text", "And then?"}}));
    EXPECT_EQ(queued.json()["revision"], 1);
    EXPECT_TRUE(wait_answer().ok());
    // The follow-up runs on its own after the first answer, so its request has to be awaited
    // separately.
    ASSERT_TRUE(service.wait_for_requests(kStreamPath, 2, 10s));
    // The request having arrived is not enough: the runner must finish before its events are read.
    t.runtime().blocking().wait_idle();
    auto second = service.requests_to(kStreamPath)[1];
    // What the question lacks comes from the turn before: account "acc", model "m2" and
    // conversation "c5", which was learned from the start event. The question supplies its text as
    // the prompt, its id as the request id and `pdfContext` as `appContext`.
    EXPECT_EQ(second.body,
              R"({"accountId":"acc","appContext":"doc","conversationId":"c5","images":[],"model":"m2","prompt":"And then?",)"
              R"("quickTake":true,"requestId":")" + kFollowUpId + R"(","richVisuals":true,"richWidgets":true})");
    auto queue_events = window_events("utility-chat-queue");
    ASSERT_EQ(queue_events.size(), 2u);  // the add, then the release that hands it over
    EXPECT_EQ(queue_events[1]["revision"], 2);
    // `unsent` would mark a question handed back to the user; this one was sent.
    EXPECT_FALSE(queue_events[1].contains("unsent"));
    // The follow-up's events reach the windows only, never the first page's channel.
    bool follow_up_seen = false;
    for (const auto& e : window_events("utility-chat-event"))
        if (e["requestId"] == kFollowUpId && e["assistantText"] == "second") follow_up_seen = true;
    EXPECT_TRUE(follow_up_seen);
    // Events such as done have no `text`, hence the lookup with a default.
    for (const auto& m : channel()) EXPECT_NE(m.value("text", ""), "second");
}

// Two ways for a queued question to fail: it is sent and refused, or the reply before it breaks
// and it is never sent. The window gets the question back in both cases, under different names.
TEST_F(ChatStreamTest, FailedFollowUpIsReportedAndUnsentOneComesBack) {
    FakeReply first = FakeReply::events({sse(R"({"type":"start","conversationId":"c6"})"), sse(R"({"type":"done"})")}, 400ms);
    service.then("POST", kStreamPath, first);
    service.then("POST", kStreamPath, FakeReply::json(403, R"({"message":"Workspace closed"})"));
    start(input("req-ff"));
    ASSERT_TRUE(service.wait_for_requests(kStreamPath, 1, 10s));
    std::string add = R"({"requestId":"req-ff","input":{"action":"add","question":{"id":")" + kFollowUpId + R"(","text":"More"}}})";
    ASSERT_TRUE(t.call("utility_chat_queue", add, "chat").ok());
    EXPECT_TRUE(wait_answer().ok());
    ASSERT_TRUE(service.wait_for_requests(kStreamPath, 2, 10s));
    t.runtime().blocking().wait_idle();
    auto events = window_events("utility-chat-queue");
    // The add, the release that sends the question, and the report of its failure.
    ASSERT_EQ(events.size(), 3u);
    // The failed turn ran under the question's own id, so that is the request id here, not
    // "req-ff". The question comes back whole so that its text is not lost.
    EXPECT_EQ(events[2], (Json{{"conversationId", "c6"},
                               {"error", "Workspace closed"},
                               {"failedQuestion", {{"id", kFollowUpId}, {"text", "More"}}},
                               {"requestId", kFollowUpId}}));

    // A reply that fails reports its queued question as unsent and sends nothing.
    FakeReply failing = FakeReply::events({sse(R"({"type":"start","conversationId":"c8"})"), sse(R"({"type":"delta","text":"x"})")}, 400ms);
    // Both replies lined up with `then` are used up by now, so this one answers the third request.
    service.on("POST", kStreamPath, failing);
    // The first turn's outcome is still stored, and `wait_answer` would return it at once.
    answer.reset();
    start(input("req-fu"));
    // The service counts from the start of the test: two requests came from the first half, so
    // this turn's is the third.
    ASSERT_TRUE(service.wait_for_requests(kStreamPath, 3, 10s));
    const std::string other = "7c9e6679-7425-40de-944b-e07fc1f90ae7";
    ASSERT_TRUE(t.call("utility_chat_queue", R"({"requestId":"req-fu","input":{"action":"add","question":{"id":")" + other + R"(","text":"Q"}}})", "chat").ok());
    EXPECT_EQ(testing::error_text(wait_answer()), "Chat ended before completion. Open its history to inspect the saved turn.");
    t.runtime().blocking().wait_idle();
    auto later = window_events("utility-chat-queue");
    // Three events from the first half, then the add and the release with the unsent question at
    // index 4.
    ASSERT_EQ(later.size(), 5u);
    EXPECT_EQ(later[4]["unsent"], (Json{{"id", other}, {"text", "Q"}}));
    // Still three after the runners are idle, so the question was not sent after the failed reply.
    EXPECT_EQ(service.requests_to(kStreamPath).size(), 3u);
}

// Steering ends the running reply early but as a success, and the queued question follows at once.
TEST_F(ChatStreamTest, SteerEndsTheReplyAndSendsTheFollowUp) {
    FakeReply held = FakeReply::events({sse(R"({"type":"start","conversationId":"c7"})") + sse(R"({"type":"delta","text":"Long"})")});
    held.hold_open = 30s;
    service.then("POST", kStreamPath, held);
    service.then("POST", kStreamPath, FakeReply::events({sse(R"({"type":"done"})")}));
    // The service answers the cancel with the full text it has saved, which may be longer than
    // what was relayed.
    service.on("POST", kCancelPath, FakeReply::json(200, R"({"status":"complete","response":"Long answer","model":"m","id":"u1"})"));
    start(input("req-s"));
    // "Long" must have been relayed before steering, since the rest of the text is worked out from
    // what the page already has. The poll gives up after 5 seconds.
    for (int i = 0; i < 500 && channel().size() < 2; ++i) std::this_thread::sleep_for(10ms);
    std::string add = R"({"requestId":"req-s","input":{"action":"add","question":{"id":")" + kFollowUpId + R"(","text":"Stop, do this"}}})";
    ASSERT_TRUE(t.call("utility_chat_queue", add, "launcher").ok());
    auto steer = t.call("utility_chat_queue", R"({"requestId":"req-s","input":{"action":"steer","id":")" + kFollowUpId + R"("}})", "launcher");
    ASSERT_TRUE(steer.ok()) << testing::error_text(steer);
    EXPECT_EQ(steer.json()["steering"], true);
    // A plain cancel ends the command with "Stopped"; a steered reply counts as completed.
    EXPECT_TRUE(wait_answer().ok());
    auto messages = channel();
    ASSERT_EQ(messages.size(), 4u);
    // The service's text is "Long answer" and "Long" was already shown, so just " answer" is sent
    // on. Sending the full text would repeat the beginning.
    EXPECT_EQ(messages[2], (Json{{"type", "delta"}, {"text", " answer"}}));
    // The done event is built from the cancel's answer, whose `id` becomes `usageId`. The
    // conversation id comes from the start event.
    EXPECT_EQ(messages[3], (Json{{"type", "done"}, {"conversationId", "c7"}, {"model", "m"}, {"usageId", "u1"}}));
    EXPECT_EQ(service.requests_to(kCancelPath)[0].body, R"({"requestId":"req-s","steer":true})");
    ASSERT_TRUE(service.wait_for_requests(kStreamPath, 2, 10s));
}

// Turning the launcher off stops a reply from the service and one of local origin alike, but the
// service is told about its own only.
TEST_F(ChatStreamTest, SwitchingTheLauncherOffStopsEveryReply) {
    FakeReply held = FakeReply::events({sse(R"({"type":"start","conversationId":"c3"})")});
    held.hold_open = 30s;
    service.on("POST", kStreamPath, held);
    service.on("POST", kCancelPath, FakeReply::json(200, "{}"));
    // No command runs behind this entry. It is registered by hand and held in `local`, so the stop
    // signal it gets can be read directly.
    auto local = utility::chat::register_chat_stream(t.app(), "local_1", utility::chat::LocalOrigin{"m", 11434});
    start(input("req-off"));
    for (int i = 0; i < 500 && channel().empty(); ++i) std::this_thread::sleep_for(10ms);
    auto off = t.call("utility_update_settings", R"({"input":{"launcherEnabled":false}})");
    ASSERT_TRUE(off.ok()) << testing::error_text(off);
    EXPECT_EQ(testing::error_text(wait_answer()), "Stopped");
    auto stopped = local->stop_rx().poll();
    // Two layers are checked before the value is read: that a signal is there, and that it holds a
    // value. The value itself is false.
    ASSERT_TRUE(stopped && stopped->value);
    EXPECT_FALSE(*stopped->value);
    ASSERT_TRUE(service.wait_for_requests(kCancelPath, 1, 10s));
    // Counting waits for the background work, so a stray second cancel for "local_1" would be
    // seen.
    t.runtime().blocking().wait_idle();
    auto cancels = service.requests_to(kCancelPath);
    ASSERT_EQ(cancels.size(), 1u);
    EXPECT_EQ(cancels[0].body, R"({"requestId":"req-off"})");
}

// The window is checked first. For a reply that is not running, reading the queue gives null
// without an error, while changing it is refused.
TEST_F(ChatStreamTest, QueueCommandRules) {
    EXPECT_EQ(testing::error_text(t.call("utility_chat_queue", R"({"requestId":"x","input":{"action":"get"}})", "desktop-settings")),
              "Open Zazuv AR to queue a follow-up");
    auto get = t.call("utility_chat_queue", R"({"requestId":"x","input":{"action":"get"}})", "chat");
    ASSERT_TRUE(get.ok());
    EXPECT_TRUE(get.json().is_null());
    EXPECT_EQ(testing::error_text(t.call("utility_chat_queue", R"({"requestId":"x","input":{"action":"remove","id":"a"}})", "chat")),
              "This reply has ended. Send your question from the composer.");
}

// With the launcher off, a cancel for a local id still succeeds, while one for a service id is
// refused.
TEST_F(ChatStreamTest, CancelOfLocalIdNeverReachesTheService) {
    t.app().state<utility::UtilityState>()->launcher_enabled = false;
    EXPECT_TRUE(t.call("utility_chat_cancel", R"({"input":{"requestId":"local_abc"}})").ok());
    // The input may also be given as an array. The id is needed to tell local from remote, so
    // reaching the launcher check shows that "remote" was read from it.
    EXPECT_EQ(testing::error_text(t.call("utility_chat_cancel", R"({"input":["remote"]})")),
              "Enable Launcher in Desktop settings");
    EXPECT_TRUE(service.requests_to(kCancelPath).empty());
}

// Dropped connections and time limits, through the stream reader itself.
class StreamEndingTest : public ChatStreamTest {
protected:
    // Calls the stream reader without the command, because the time limit can be set only on the
    // reply object. The guard and session are declared first, since the reply refers to both and
    // they must outlive it. The guard goes at the end of each run, so the next one can register
    // "req-x" again.
    Status run(std::chrono::milliseconds limit) {
        auto guard = utility::chat::register_chat_stream(t.app(), "req-x", utility::chat::WorkspaceOrigin{"acc", {}});
        auto session = connection::require_session(t.app());
        utility::chat::WorkspaceReply reply{t.app(),
                                            *session,
                                            Json{{"requestId", "req-x"}},
                                            utility::chat::ReplyState(),
                                            *guard,
                                            utility::chat::ChatEventSink{"req-x", &t.app(), Channel()},
                                            nullptr,
                                            {}};
        // Must be set before the call below, which reads the whole stream before it returns.
        reply.exchange_limit = limit;
        return utility::chat::stream_workspace_chat(reply).result;
    }
};

// The same 500 ms limit strikes at three points, and the sentence tells how far the exchange got:
// during the stream, during an error body, or before any response head.
TEST_F(StreamEndingTest, TimeLimitsAndDroppedConnections) {
    FakeReply slow = FakeReply::events({sse(R"({"type":"delta","text":"a"})")});
    slow.hold_open = 20s;
    service.on("POST", kStreamPath, slow);
    EXPECT_EQ(run(500ms).error().message, "Chat connection interrupted");

    // A refusal whose body is cut off is no readable error response.
    FakeReply refusal = FakeReply::json(500, R"({"error":)");
    // Together the two chunks would read `{"error":"Busy"}`, but the second comes after 20
    // seconds, long past the limit. The sentence "Busy" is therefore never known.
    refusal.chunks.push_back(R"("Busy"})");
    refusal.chunk_delay = 20s;
    service.on("POST", kStreamPath, refusal);
    EXPECT_EQ(run(500ms).error().message, "Invalid chat error response");

    FakeReply silent = FakeReply::events({sse(R"({"type":"done"})")});
    // Even the response head is held back, so for the reader the service did not answer at all.
    silent.head_delay = 20s;
    service.on("POST", kStreamPath, silent);
    EXPECT_EQ(run(500ms).error().message, "Could not reach chat. Check your server connection.");
}

// Needs no fixture: the service has to be destroyed in the middle of the test, so it is held by a
// pointer here.
TEST(StreamDrop, ServiceGoneMidBody) {
    auto service = std::make_unique<FakeWorkspaceService>();
    service->export_environment();
    TestApp t;
    t.app().state<utility::UtilityState>()->launcher_enabled = true;
    {
        // The inner block releases the cookie guard before the command starts.
        auto cookie = t.app().state<connection::SessionMemory>()->cookie().lock();
        **cookie = "__Host-kova_session=s";
    }
    FakeReply held = FakeReply::events({sse(R"({"type":"delta","text":"a"})")});
    held.hold_open = 30s;
    service->on("POST", kStreamPath, held);
    // `t.call` blocks this thread until the turn ends, so the service has to be taken down from
    // another one.
    std::thread stopper([&] {
        service->wait_for_requests(kStreamPath, 1, 10s);
        // Leaves time for the response head and the first delta to get through, so that the drop
        // falls into the body and not before the answer.
        std::this_thread::sleep_for(200ms);
        service.reset();
    });
    auto outcome = t.call("utility_chat_stream", R"({"input":{"requestId":"r","accountId":"a","prompt":"p"},"onEvent":"__CHANNEL__:1"})", "launcher");
    // The thread uses `service` by reference and has to be finished before the test leaves its
    // scope.
    stopper.join();
    EXPECT_EQ(testing::error_text(outcome), "Chat connection interrupted");
}

}  // namespace
}  // namespace kova_desktop
