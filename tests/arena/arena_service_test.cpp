// The Arena commands through the real command gate, over loopback HTTPS to
// the fake workspace service: the stream relayed to the page, actions and
// their follow-up hand-over, the queue, the rubric and session changes.

#include <gtest/gtest.h>

#include <thread>

#include <nlohmann/json.hpp>

#include "connection/session_memory.hpp"
#include "fakes/workspace_service/fake_arena.hpp"
#include "fakes/workspace_service/fake_workspace_service.hpp"
#include "json/strict_json.hpp"
#include "login/saved_session.hpp"
#include "support/test_app.hpp"
#include "utility/arena/arena_action.hpp"
#include "utility/arena/queues.hpp"
#include "utility/utility_state.hpp"

namespace kova_desktop {
namespace {

using namespace std::chrono_literals;
using testing::FakeArena;
using testing::FakeReply;
using testing::FakeWorkspaceService;
using testing::TestApp;

// The default ID of the helpers below is "arena-1", so kBase is the path their requests go to.
const std::string kStream = "/api/desktop-ai/arena/stream";
const std::string kBase = "/api/desktop-ai/arena/arena-1";

// One event as a complete block; without the blank line at its end the reader would keep waiting
// for more.
std::string sse(const Json& event) { return "data: " + event.dump() + "\n\n"; }

// Holds a fake service and an app signed in to it. The helpers build command payloads and call
// them as a named window, so the tests differ in window label, input and the service's reply.
class ArenaServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        service.export_environment();
        ASSERT_TRUE(t.setup_status().ok()) << t.setup_status().error().message;
        // Without this flag the commands answer with the sentence about the enabled launcher or
        // chat window, as a later test shows.
        t.app().state<utility::UtilityState>()->launcher_enabled = true;
        // Puts a session cookie straight into memory, so no sign-in request appears among those
        // the tests count. The first star reaches the stored optional, the second its text.
        auto cookie = t.app().state<connection::SessionMemory>()->cookie().lock();
        **cookie = "__Host-kova_session=s3cret";
    }
    // Work left on the blocking pool may still use the app or the service, so it has to end before
    // either is destroyed.
    void TearDown() override { t.runtime().blocking().wait_idle(); }

    // The extra text is spliced into the input object right after the prompt, so it must begin
    // with a comma. onEvent names the channel that carries the events back.
    static std::string stream_payload(const std::string& extra = "") {
        return R"({"input":{"requestId":"req-arena","accountId":"acct","prompt":"Which is faster?")" + extra +
               R"(},"onEvent":"__CHANNEL__:7"})";
    }
    CommandOutcome action(const std::string& input, const std::string& label = "chat", const std::string& id = "arena-1") {
        // The input is parsed before it is embedded, so a malformed literal in a test throws here
        // instead of looking like a refusal by the command.
        return t.call("utility_arena_action", Json{{"id", id}, {"input", Json::parse(input)}}.dump(), label);
    }
    CommandOutcome queue(const std::string& input, const std::string& label = "chat", const std::string& id = "arena-1") {
        return t.call("utility_arena_queue", Json{{"id", id}, {"input", Json::parse(input)}}.dump(), label);
    }
    CommandOutcome rubric(const std::string& input, const std::string& account = "acct") {
        // The account ID ends up in the request path and is checked like an Arena ID; the last
        // rubric assertion relies on that.
        return t.call("utility_arena_rubric", Json{{"accountId", account}, {"input", Json::parse(input)}}.dump(), "chat");
    }

    // Runs a command on a thread of its own (for calls that wait on the service).
    std::thread in_background(std::function<void()> work) { return std::thread(std::move(work)); }

    // Declared before the app and so destroyed after it: the app never outlives the service it
    // talks to.
    FakeWorkspaceService service;
    TestApp t;
};

// ---- the stream -------------------------------------------------------------

TEST_F(ArenaServiceTest, StreamRelaysBothSidesInOrderAndSendsTheArenaBody) {
    // The two sides have different numbers of pieces, three and two, so a relay that reordered or
    // paired them would not match the fake's own list.
    FakeArena::Script script;
    script.answer_a = {"Rust ", "compiles ", "slowly."};
    script.answer_b = {"Go ", "is quick."};
    FakeArena arena(service, script);

    auto outcome = t.call("utility_arena_stream", stream_payload(R"(,"conversationId":"conv-arena","model":"fast")"), "chat");
    ASSERT_TRUE(outcome.ok()) << testing::error_text(outcome);
    // The command itself answers null; the text of the Arena travels only over the channel.
    EXPECT_TRUE(outcome.json().is_null());

    EXPECT_EQ(t.events().channel(), arena.stream_events()) << "every event unchanged and in the service's order";
    auto messages = t.events().messages();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages[0].name, "chat");
    EXPECT_TRUE(t.events().named("utility-chat-event").empty()) << "an Arena is not a chat reply";

    auto sent = service.requests_to(kStream);
    // Exactly one request, so a silent second attempt would fail the test.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].cookie, "__Host-kova_session=s3cret");
    EXPECT_EQ(sent[0].origin, service.origin());
    // Compared as text, with the keys in alphabetical order. The page sent only the account,
    // conversation, model, prompt and request ID; the empty image list and the four true flags are
    // added by the command.
    EXPECT_EQ(sent[0].body,
              R"({"accountId":"acct","arenaJudge":true,"conversationId":"conv-arena","images":[],"model":"fast",)"
              R"("prompt":"Which is faster?","quickTake":true,"requestId":"req-arena","richVisuals":true,"richWidgets":true})");
}

TEST_F(ArenaServiceTest, AChosenSkillGoesAlongAsItsContext) {
    FakeArena arena(service, {});
    auto outcome = t.call("utility_arena_stream",
                          stream_payload(R"(,"skill":{"name":"release-notes","instructions":"Answer in three bullets."})"), "chat");
    ASSERT_TRUE(outcome.ok()) << testing::error_text(outcome);
    Json body = Json::parse(service.requests_to(kStream).at(0).body);
    // Only the presence of the instructions is pinned, not the text around them.
    ASSERT_TRUE(body["skillContext"].is_string());
    EXPECT_NE(body["skillContext"].get<std::string>().find("Answer in three bullets."), std::string::npos);
}

TEST_F(ArenaServiceTest, StreamEndsWithTheSentenceOfWhatWentWrong) {
    const std::string start = sse({{"type", "start"}, {"arenaId", "arena-1"}, {"conversationId", "c"}});
    const std::string done = sse({{"type", "done"}});
    const std::string side_error = sse({{"type", "side_error"}, {"side", "a"}, {"status", "failed"}});
    const std::string delta_b = sse({{"type", "delta"}, {"side", "b"}, {"text", "still here"}});
    struct Case {
        const char* name;
        FakeReply reply;
        std::size_t relayed;
        const char* sentence;  // nullptr: success
    };
    // Events relayed before a failure stay relayed, so the counts include the start event. In a
    // refusal "message" wins over "error"; a "message" that is not text gives the general
    // sentence, and a body that is not JSON gives its own. The media type must be lower case but
    // may carry a charset.
    std::vector<Case> cases = {
        {"a side error keeps the other side", FakeReply::events({start, side_error, delta_b, done}), 4, nullptr},
        {"an error event ends the stream normally", FakeReply::events({start, sse({{"type", "error"}, {"message", "m"}})}), 2,
         nullptr},
        {"an event over the block limit",
         FakeReply::events({start, "data: {\"type\":\"delta\",\"text\":\"" + std::string(140000, 'x') + "\"}\n\n", done}), 1,
         "Chat event exceeds transport limit"},
        {"an unknown event", FakeReply::events({start, sse({{"type", "tool_call"}}), done}), 1, "Unknown chat event"},
        {"an event after done", FakeReply::events({start, done, "data: x\n\n"}), 2, "Unexpected event after this model pass"},
        {"no done", FakeReply::events({start}), 1,
         "Chat ended before completion. Open its history to inspect the saved turn."},
        {"message before error", FakeReply::json(409, R"({"message":"Arena is busy","error":"busy"})"), 0, "Arena is busy"},
        {"message not text", FakeReply::json(403, R"({"message":5})"), 0, "Chat unavailable"},
        {"plain-text refusal", FakeReply::text(500, "oops"), 0, "Invalid chat error response"},
        {"not an event stream", FakeReply::json(200, "{}"), 0, "Server does not support streaming chat"},
        {"event stream in capitals", FakeReply::text(200, done, "Text/Event-Stream"), 0,
         "Server does not support streaming chat"},
        {"event stream with a charset", FakeReply::text(200, done, "text/event-stream; charset=utf-8"), 1, nullptr},
    };
    for (auto& c : cases) {
        // A new app for each case, so its channel starts empty and the count belongs to that case
        // alone. It needs its own launcher flag and cookie.
        TestApp app;
        app.app().state<utility::UtilityState>()->launcher_enabled = true;
        {
            // The block releases the cookie's lock before the command has to read it.
            auto cookie = app.app().state<connection::SessionMemory>()->cookie().lock();
            **cookie = "__Host-kova_session=s3cret";
        }
        // Replaces the reply set by the case before it on the same path.
        service.on("POST", kStream, c.reply);
        auto outcome = app.call("utility_arena_stream", stream_payload(), "launcher");
        EXPECT_EQ(app.events().channel().size(), c.relayed) << c.name;
        if (c.sentence)
            EXPECT_EQ(testing::error_text(outcome), c.sentence) << c.name;
        else
            EXPECT_TRUE(outcome.ok()) << c.name << ": " << testing::error_text(outcome);
    }
}

TEST_F(ArenaServiceTest, StreamChecksComeBeforeAnyRequest) {
    struct Case {
        const char* name;
        std::string label;
        std::string extra;
        const char* sentence;
    };
    // Window labels are compared exactly, so "Chat" is not "chat". The other rows come from a
    // permitted window and are refused for the size of their input.
    const std::vector<Case> cases = {
        {"main window", "main", "", "Open Arena in the enabled launcher or chat window"},
        {"label in capitals", "Chat", "", "Open Arena in the enabled launcher or chat window"},
        {"three images", "chat", R"(,"imageIds":["a","b","c"])", "Chat input exceeds the request limit"},
        {"long request id", "chat", R"(,"requestId":")" + std::string(101, 'r') + "\"", "Chat input exceeds the request limit"},
        {"long context", "chat", R"(,"appContext":")" + std::string(96001, 'c') + "\"", "Chat attachment context exceeds limit"},
    };
    for (const auto& c : cases) {
        std::string payload = stream_payload(c.extra);
        // stream_payload already holds a requestId. This row builds its own input with just the
        // long one, so the payload has no duplicate key.
        if (c.extra.find("requestId") != std::string::npos) {
            // The second requestId replaces the first.
            Json p = Json::parse(R"({"input":{"accountId":"acct","prompt":"q")" + c.extra + R"(},"onEvent":"__CHANNEL__:7"})");
            payload = p.dump();
        }
        EXPECT_EQ(testing::error_text(t.call("utility_arena_stream", payload, c.label)), c.sentence) << c.name;
    }
    // Checked once after the loop, so it covers all five refusals.
    EXPECT_TRUE(service.requests_to(kStream).empty());

    {
        // The window and the input are valid from here on, so the sentence that follows can only
        // come from the absent cookie.
        auto cookie = t.app().state<connection::SessionMemory>()->cookie().lock();
        **cookie = std::nullopt;
    }
    EXPECT_EQ(testing::error_text(t.call("utility_arena_stream", stream_payload(), "chat")),
              "Unlock your saved Kova session or sign in with Chrome to use workspace AI.");
}

TEST_F(ArenaServiceTest, ASessionChangeStopsTheStreamAndNothingMoreIsRelayed) {
    const std::string start = sse({{"type", "start"}, {"arenaId", "arena-1"}});
    // The 10 second pause between events keeps the stream open after its first event, which is
    // when the session changes.
    FakeReply slow = FakeReply::events({start, sse({{"type", "delta"}, {"side", "a"}, {"text", "x"}}),
                                        sse({{"type", "done"}})},
                                       10s);
    service.on("POST", kStream, slow);
    // Written on the other thread and read only after join, so it needs no lock.
    std::optional<CommandOutcome> outcome;
    auto runner = in_background([&] { outcome = t.call("utility_arena_stream", stream_payload(), "chat"); });
    ASSERT_TRUE(service.wait_for_requests(kStream, 1, 10s));
    // The request's arrival does not mean that an event has been relayed. This waits up to 100
    // times 20 ms, two seconds, for the first one.
    for (int i = 0; i < 100 && t.events().channel().empty(); ++i) std::this_thread::sleep_for(20ms);
    ASSERT_EQ(t.events().channel().size(), 1u);
    auto began = std::chrono::steady_clock::now();
    login::announce_session_changed(t.app());
    runner.join();
    // Five seconds is well below the 10 second pause, so passing proves that the stream did not
    // wait for the next event to notice the change.
    EXPECT_LT(std::chrono::steady_clock::now() - began, 5s);
    EXPECT_EQ(testing::error_text(*outcome), "Kova session changed");
    // Still the start event alone: neither the delta nor done came through afterwards.
    EXPECT_EQ(t.events().channel().size(), 1u);
}

TEST_F(ArenaServiceTest, ExitingEndsARunningStreamAtOnce) {
    // With 30 seconds between the events, the stream cannot end by itself within the five seconds
    // allowed below.
    service.on("POST", kStream, FakeReply::events({sse({{"type", "start"}}), sse({{"type", "done"}})}, 30s));
    std::optional<CommandOutcome> outcome;
    auto runner = in_background([&] { outcome = t.call("utility_arena_stream", stream_payload(), "launcher"); });
    ASSERT_TRUE(service.wait_for_requests(kStream, 1, 10s));
    auto began = std::chrono::steady_clock::now();
    utility::arena::stop_arena_streams(t.app());
    runner.join();
    EXPECT_LT(std::chrono::steady_clock::now() - began, 5s);
    // Only the failure is required here; the wording is left open.
    EXPECT_FALSE(outcome->ok());
}

TEST_F(ArenaServiceTest, AClosedWindowEndsTheStreamAtTheNextEvent) {
    const std::string start = sse({{"type", "start"}, {"arenaId", "arena-1"}});
    // The second start is there to be refused: the closed window is noticed when the next event is
    // delivered, not at the moment of closing.
    service.on("POST", kStream, FakeReply::events({start, start, sse({{"type", "done"}})}, 300ms));
    std::optional<CommandOutcome> outcome;
    auto runner = in_background([&] { outcome = t.call("utility_arena_stream", stream_payload(), "chat"); });
    // Waits up to 250 times 20 ms, five seconds. The close has to fall within the 300 ms before
    // the second event, which the short polling step allows.
    for (int i = 0; i < 250 && t.events().channel().empty(); ++i) std::this_thread::sleep_for(20ms);
    t.events().close_window("chat");
    runner.join();
    EXPECT_EQ(testing::error_text(*outcome), "Arena window closed");
    // The first event was delivered before the window closed; the second failed and ended the
    // command.
    EXPECT_EQ(t.events().channel().size(), 1u);
}

// ---- tagged inputs ----------------------------------------------------------

TEST_F(ArenaServiceTest, TaggedInputsAreCheckedBeforeTheBody) {
    struct Case {
        const char* command;
        Json payload;
        const char* reason;
    };
    // The reasons are pinned word for word. 4294967296 is 2^32, one more than a u32 can hold; -1
    // and 1.5 fail on the other ways of not being one. A list of three or more variants reads
    // "expected one of", a list of two "expected ... or ...".
    const std::vector<Case> cases = {
        {"utility_arena_action", {{"id", "a"}, {"input", {{"action", "poke"}}}},
         "unknown variant `poke`, expected one of `get`, `judgment`, `rejudge`, `recover`, `vote`, `choose`, `cancel`"},
        {"utility_arena_action", {{"id", "a"}, {"input", {{"action", 3}}}},
         "invalid type: integer `3`, expected variant identifier"},
        {"utility_arena_action", {{"id", "a"}, {"input", Json::object()}}, "missing field `action`"},
        {"utility_arena_action", {{"id", "a"}, {"input", {{"action", "choose"}}}}, "missing field `side`"},
        {"utility_arena_action", {{"id", "a"}, {"input", {{"action", "vote"}, {"vote", 1}}}},
         "invalid type: integer `1`, expected a string"},
        {"utility_arena_action", {{"id", "a"}, {"input", {{"action", "rejudge"}, {"revision", -1}}}},
         "invalid value: integer `-1`, expected u32"},
        {"utility_arena_action", {{"id", "a"}, {"input", {{"action", "rejudge"}, {"revision", 4294967296}}}},
         "invalid value: integer `4294967296`, expected u32"},
        {"utility_arena_action", {{"id", "a"}, {"input", {{"action", "rejudge"}, {"revision", 1.5}}}},
         "invalid type: floating point `1.5`, expected u32"},
        {"utility_arena_queue", {{"id", "a"}, {"input", {{"action", "add"}}}}, "missing field `text`"},
        {"utility_arena_queue", {{"id", "a"}, {"input", {{"action", "steer"}, {"id", "x"}}}},
         "unknown variant `steer`, expected one of `get`, `add`, `remove`"},
        {"utility_arena_queue", {{"id", "a"}, {"input", "get"}},
         "invalid type: string \"get\", expected internally tagged enum QueueAction"},
        {"utility_arena_rubric", {{"accountId", "a"}, {"input", {{"action", "save"}, {"revision", 1}}}},
         "missing field `criticism`"},
        {"utility_arena_rubric", {{"accountId", "a"}, {"input", {{"action", "save"}, {"revision", 1}, {"criticism", "c"}, {"arenaId", 4}}}},
         "invalid type: integer `4`, expected a string"},
        {"utility_arena_rubric", {{"accountId", "a"}, {"input", {{"action", "put"}}}},
         "unknown variant `put`, expected `get` or `save`"},
    };
    for (const auto& c : cases) {
        auto outcome = t.call(c.command, c.payload.dump(), "chat");
        // The fault lies inside the input, yet the sentence names the argument `input` and gives
        // the inner reason after the colon.
        EXPECT_EQ(testing::error_text(outcome),
                  std::string("invalid args `input` for command `") + c.command + "`: " + c.reason)
            << c.payload.dump();
    }
    // Here a whole argument is absent, so the sentence names the key `id` instead.
    EXPECT_EQ(testing::error_text(t.call("utility_arena_action", R"({"input":{"action":"get"}})", "chat")),
              "invalid args `id` for command `utility_arena_action`: command utility_arena_action missing required key id");
    // A bad input must not cost a request, although the ID "a" in these payloads is a valid one.
    EXPECT_TRUE(service.requests().empty());
}

// ---- actions ----------------------------------------------------------------

TEST_F(ArenaServiceTest, IdsAndTheGateAreCheckedBeforeAnyRequest) {
    FakeArena arena(service, {});
    // 120 characters is the longest valid ID. The test only asks that the ID check lets it
    // through, whatever the service then answers.
    EXPECT_NE(testing::error_text(action(R"({"action":"get"})", "launcher", std::string(120, 'a'))), "Invalid Arena ID");
    // Drops the request that the valid ID caused, so that the final check counts the refused calls
    // alone.
    service.clear_requests();
    // The ID becomes part of the path, so "../x" would otherwise lead to another address of the
    // service.
    for (const std::string& id : {std::string(121, 'a'), std::string(), std::string("a.b"), std::string("../x")})
        EXPECT_EQ(testing::error_text(action(R"({"action":"get"})", "chat", id)), "Invalid Arena ID") << id;
    EXPECT_EQ(testing::error_text(action(R"({"action":"get"})", "main")), "Open Arena in the enabled launcher or chat window");
    // A label that merely begins with "launcher" does not count as the launcher.
    EXPECT_EQ(testing::error_text(action(R"({"action":"get"})", "launcher-2")),
              "Open Arena in the enabled launcher or chat window");
    // With the flag off even the chat window, the default label here, is refused.
    t.app().state<utility::UtilityState>()->launcher_enabled = false;
    EXPECT_EQ(testing::error_text(queue(R"({"action":"get"})")), "Open Arena in the enabled launcher or chat window");
    EXPECT_TRUE(service.requests().empty());
}

TEST_F(ArenaServiceTest, RequestsByAction) {
    FakeArena arena(service, {});
    struct Case {
        const char* input;
        const char* method;
        std::string path;
        const char* body;
    };
    // The rows run against one fake round and leave their marks in it: the vote and the choice are
    // read back at the end. A GET carries no body, and a POST sends just the action's own field,
    // without the action name.
    const std::vector<Case> cases = {
        {R"({"action":"get"})", "GET", kBase, ""},
        {R"({"action":"judgment"})", "GET", kBase + "/judgment", ""},
        {R"({"action":"vote","vote":"tie"})", "POST", kBase + "/vote", R"({"vote":"tie"})"},
        {R"({"action":"rejudge","revision":1})", "POST", kBase + "/rejudge", R"({"revision":1})"},
        {R"({"action":"choose","side":"b"})", "POST", kBase + "/choose", R"({"side":"b"})"},
    };
    for (const auto& c : cases) {
        // Clears what the row before sent, so the count of one belongs to this action.
        service.clear_requests();
        auto outcome = action(c.input);
        ASSERT_TRUE(outcome.ok()) << c.input << ": " << testing::error_text(outcome);
        EXPECT_EQ(outcome.json()["arenaId"], "arena-1");
        auto seen = service.requests();
        ASSERT_EQ(seen.size(), 1u) << c.input;
        EXPECT_EQ(seen[0].method, c.method);
        EXPECT_EQ(seen[0].path, c.path);
        EXPECT_EQ(seen[0].body, c.body);
    }
    service.clear_requests();
    // Recover takes the request ID in place of the Arena ID, for a page that never learnt the
    // latter, and has a path of its own.
    ASSERT_TRUE(action(R"({"action":"recover"})", "chat", "req-arena").ok());
    EXPECT_EQ(service.requests()[0].path, "/api/desktop-ai/arena/request/req-arena");
    // The values sent by the choose and vote rows, which shows that the bodies were understood and
    // not only well formed.
    EXPECT_EQ(arena.round()["chosen"], "b");
    EXPECT_EQ(arena.round()["vote"], "tie");
}

TEST_F(ArenaServiceTest, ChoosingHandsTheQueuedFollowUpToTheDecidingWindow) {
    FakeArena arena(service, {});
    // Queued by the launcher but decided in the chat window below, so the owner and the decider
    // differ.
    auto queued = queue(R"({"action":"add","text":"And on ARM?"})", "launcher");
    ASSERT_TRUE(queued.ok()) << testing::error_text(queued);
    EXPECT_EQ(queued.json(), (Json{{"revision", 1}, {"text", "And on ARM?"}}));

    auto chosen = action(R"({"action":"choose","side":"b"})", "chat");
    ASSERT_TRUE(chosen.ok()) << testing::error_text(chosen);
    EXPECT_EQ(chosen.json()["chosen"], "b");
    // The answer to the decision carries the text to the deciding window, although the launcher
    // had queued it.
    EXPECT_EQ(chosen.json()["queuedFollowup"], "And on ARM?");

    auto updates = t.events().named("utility-arena-queue");
    ASSERT_EQ(updates.size(), 4u) << "add and choose, each to the launcher and then the chat window";
    // The fourth update is the chat window's copy of the second change: adding made revision 1,
    // taking the text made 2 and left the entry empty.
    EXPECT_EQ(updates[3], (Json{{"arenaId", "arena-1"}, {"revision", 2}, {"text", nullptr}}));
    auto resolved = t.events().events().back();
    EXPECT_EQ(resolved.name, "utility-arena-resolved");
    // Only the other window is told, since the deciding one has its answer already. The payload
    // does not repeat the follow-up.
    EXPECT_EQ(resolved.labels, std::vector<std::string>{"launcher"});
    EXPECT_EQ(resolved.payload, (Json{{"arenaId", "arena-1"}, {"conversationId", "conv-arena"}}));
}

TEST_F(ArenaServiceTest, AReadOfAResolvedArenaHandsTheFollowUpOnlyToItsOwnWindow) {
    FakeArena arena(service, {});
    ASSERT_TRUE(queue(R"({"action":"add","text":"Next?"})", "launcher").ok());
    // Chosen elsewhere (the service's own page): the queue here still holds it.
    service.respond("GET", kBase, [&](const testing::RecordedRequest&) {
        // Lays the choice over a copy, so the fake's own round stays undecided. The handler holds
        // the fake by reference and must not outlive it.
        Json round = arena.round();
        round["chosen"] = "a";
        return FakeReply::json(200, round.dump());
    });
    // The baseline for the next check: queuing has already sent events of its own.
    const std::size_t before = t.events().events().size();
    // A read is not a decision, so it may take the text only for the window that queued it. The
    // chat window did not, and the entry stays.
    auto from_chat = action(R"({"action":"get"})", "chat");
    ASSERT_TRUE(from_chat.ok());
    EXPECT_FALSE(from_chat.json().contains("queuedFollowup"));
    EXPECT_EQ(t.events().events().size(), before) << "nothing taken, no event";

    // Asked by the owner on purpose: what holds the text back here is the kind of action, not the
    // window.
    auto judged = action(R"({"action":"judgment"})", "launcher");
    ASSERT_TRUE(judged.ok());
    EXPECT_FALSE(judged.json().contains("queuedFollowup")) << "a judge action never settles the queue";

    auto from_launcher = action(R"({"action":"get"})", "launcher");
    ASSERT_TRUE(from_launcher.ok());
    // The same window gets the text with a plain read, which also proves that the two calls before
    // left it in the queue.
    EXPECT_EQ(from_launcher.json()["queuedFollowup"], "Next?");
    EXPECT_EQ(t.events().named("utility-arena-resolved").size(), 1u);
    // The launcher took the text, so the announcement goes to the chat window.
    EXPECT_EQ(t.events().events().back().labels, std::vector<std::string>{"chat"});
}

TEST_F(ArenaServiceTest, ChoosingWithoutAFollowUpStillAnnouncesTheResolution) {
    FakeArena arena(service, {});
    // Cancelling settles an Arena just as choosing does.
    auto chosen = action(R"({"action":"cancel"})", "launcher");
    ASSERT_TRUE(chosen.ok());
    EXPECT_FALSE(chosen.json().contains("queuedFollowup"));
    auto updates = t.events().named("utility-arena-queue");
    ASSERT_EQ(updates.size(), 2u);
    // The revision rises from 0 to 1 although nothing was queued, because a decision counts as a
    // change even without an entry. There are two updates, one for each window.
    EXPECT_EQ(updates[0], (Json{{"arenaId", "arena-1"}, {"revision", 1}, {"text", nullptr}}));
    EXPECT_EQ(t.events().named("utility-arena-resolved").size(), 1u);
    EXPECT_EQ(t.events().events().back().labels, std::vector<std::string>{"chat"});
}

TEST_F(ArenaServiceTest, ASecondDecisionWaitsForTheFirstWhenAFollowUpIsQueued) {
    FakeArena arena(service, {});
    ASSERT_TRUE(queue(R"({"action":"add","text":"Next?"})", "launcher").ok());
    // The lambda is called on the spot and yields the body: a copy of the round with the choice
    // already made.
    FakeReply slow = FakeReply::json(200, [&] {
        Json round = arena.round();
        round["chosen"] = "a";
        return round.dump();
    }());
    // Holds the first decision open for 1.5 seconds, time for the second one to meet the saving
    // mark.
    slow.head_delay = 1500ms;
    service.on("POST", kBase + "/choose", slow);
    std::optional<CommandOutcome> first;
    auto runner = in_background([&] { first = action(R"({"action":"choose","side":"a"})", "chat"); });
    // Once the request has reached the service, the first decision is known to be under way;
    // without this wait the second might come first.
    ASSERT_TRUE(service.wait_for_requests(kBase + "/choose", 1, 10s));
    EXPECT_EQ(testing::error_text(action(R"({"action":"cancel"})", "launcher")),
              "An Arena decision is already being saved.");
    runner.join();
    ASSERT_TRUE(first->ok()) << testing::error_text(*first);
    EXPECT_EQ(first->json()["queuedFollowup"], "Next?");
    // The second decision was turned away locally and the service never saw it.
    EXPECT_TRUE(service.requests_to(kBase + "/cancel").empty());
}

TEST_F(ArenaServiceTest, AFailedDecisionLowersTheSavingMark) {
    FakeArena arena(service, {});
    ASSERT_TRUE(queue(R"({"action":"add","text":"Next?"})", "chat").ok());
    service.on("POST", kBase + "/choose", FakeReply::json(503, R"({"message":"Try again later"})"));
    EXPECT_EQ(testing::error_text(action(R"({"action":"choose","side":"a"})")), "Try again later");
    // A failed decision must not cost the user the queued text.
    EXPECT_EQ(queue(R"({"action":"get"})").json()["text"], "Next?");
    // The second attempt gets the service's sentence again, so it was really sent.
    EXPECT_EQ(testing::error_text(action(R"({"action":"choose","side":"a"})")), "Try again later")
        << "not refused as a decision still being saved";
}

TEST_F(ArenaServiceTest, AResolvedAnswerWithoutItsIdIsRefused) {
    // A successful reply with no arenaId. Without the ID the command cannot tell which queue entry
    // the decision settles.
    service.on("POST", kBase + "/cancel", FakeReply::json(200, R"({"cancelled":true})"));
    EXPECT_EQ(testing::error_text(action(R"({"action":"cancel"})")), "Missing Arena identifier");
    // The refusal comes before the queue is touched, so no window hears of a change.
    EXPECT_TRUE(t.events().named("utility-arena-queue").empty());
}

TEST_F(ArenaServiceTest, ARejudgeThatTimesOutIsConfirmedByTheJudgment) {
    struct Case {
        const char* name;
        long applied;  // feedbackRevision the judgment shows
        const char* sentence;
    };
    // The action below asks for revision 3. A judgment showing 3 proves that the lost request was
    // carried out; one showing 2 does not, and the timeout is reported as the failure it was.
    const std::vector<Case> cases = {
        {"applied", 3, nullptr},
        {"another revision", 2, "Could not reach Kova"},
    };
    for (const auto& c : cases) {
        FakeReply hanging = FakeReply::json(200, "{}");
        // Ten seconds against the 300 ms given to the action, so the rejudge always runs out of
        // time.
        hanging.head_delay = 10s;
        service.on("POST", kBase + "/rejudge", hanging);
        Json judged = {{"arenaId", "arena-1"}, {"judgment", {{"status", "complete"}, {"feedbackRevision", c.applied}}}};
        service.on("GET", kBase + "/judgment", FakeReply::json(200, judged.dump()));
        // Called directly and not through the command gate, because this is where the time limit
        // can be passed in.
        auto result = utility::arena::run_arena_action(t.app(), "chat", "arena-1", utility::arena::Rejudge{3}, 300ms);
        if (c.sentence) {
            ASSERT_FALSE(result.ok()) << c.name;
            EXPECT_EQ(result.error().message, c.sentence) << c.name;
        } else {
            ASSERT_TRUE(result.ok()) << c.name << ": " << result.error().message;
            // The caller receives the judgment that was read afterwards, since the rejudge itself
            // never answered.
            EXPECT_EQ(*result, judged) << c.name;
        }
    }
}

TEST_F(ArenaServiceTest, ARefusedRejudgeIsNotConfirmed) {
    // A refusal is an answer. Only a request left without one raises the question whether it was
    // applied, so no judgment is fetched.
    service.on("POST", kBase + "/rejudge", FakeReply::json(409, R"({"message":"The rubric changed."})"));
    EXPECT_EQ(testing::error_text(action(R"({"action":"rejudge","revision":0})")), "The rubric changed.");
    EXPECT_TRUE(service.requests_to(kBase + "/judgment").empty());
}

// ---- the queue --------------------------------------------------------------

TEST_F(ArenaServiceTest, QueueAddRemoveAndTheirEvents) {
    FakeArena arena(service, {});
    // The blank text is refused first; had the service been asked before, the request check below
    // would fail.
    EXPECT_EQ(testing::error_text(queue(R"({"action":"add","text":"   "})")),
              "Enter a follow-up of up to 12,000 characters.");
    EXPECT_TRUE(service.requests().empty()) << "the text is checked before the service is asked";

    ASSERT_TRUE(queue(R"({"action":"add","text":" first "})").ok());
    EXPECT_EQ(testing::error_text(queue(R"({"action":"add","text":"second"})")),
              "A follow-up is already queued for this Arena.");
    // The text comes back with its spaces: they are ignored when testing for blankness but not
    // removed.
    EXPECT_EQ(queue(R"({"action":"get"})").json(), (Json{{"revision", 1}, {"text", " first "}}));
    EXPECT_EQ(queue(R"({"action":"remove"})").json(), (Json{{"revision", 2}, {"text", nullptr}}));
    // Nothing is left to remove, so the call succeeds and the revision stays at 2.
    EXPECT_EQ(queue(R"({"action":"remove"})").json(), (Json{{"revision", 2}, {"text", nullptr}}));
    ASSERT_TRUE(queue(R"({"action":"add","text":"second"})").ok());

    auto updates = t.events().named("utility-arena-queue");
    // Four successful calls to two windows make eight. The refused adds and the read send nothing,
    // while the second remove sends its updates although it changed nothing.
    ASSERT_EQ(updates.size(), 8u) << "add, remove, remove, add; each to both windows";
    // Index 5 is the chat window's copy from the third successful call, the remove that found
    // nothing, hence revision 2 again.
    EXPECT_EQ(updates[5], (Json{{"arenaId", "arena-1"}, {"revision", 2}, {"text", nullptr}}));
    const auto deliveries = t.events().events();
    // The launcher is told before the chat window.
    EXPECT_EQ(deliveries[0].labels, std::vector<std::string>{"launcher"});
    EXPECT_EQ(deliveries[1].labels, std::vector<std::string>{"chat"});
}

TEST_F(ArenaServiceTest, OnlyAnOpenArenaTakesAFollowUp) {
    struct Case {
        const char* name;
        Json answer;
    };
    // An Arena counts as closed when it is chosen or cancelled, and also when the answer carries
    // another ID or none.
    const std::vector<Case> cases = {
        {"chosen", {{"arenaId", "arena-1"}, {"chosen", "a"}}},
        {"cancelled", {{"arenaId", "arena-1"}, {"cancelled", true}}},
        {"another Arena", {{"arenaId", "arena-2"}}},
        {"no id", Json::object()},
    };
    for (const auto& c : cases) {
        service.on("GET", kBase, FakeReply::json(200, c.answer.dump()));
        EXPECT_EQ(testing::error_text(queue(R"({"action":"add","text":"q"})")),
                  "This Arena has closed. Send your question from the composer.")
            << c.name;
    }
    // A null choice and a false cancellation mean open. This add also shows that the refusals left
    // no entry behind, since a second one for the same Arena would be refused.
    service.on("GET", kBase, FakeReply::json(200, R"({"arenaId":"arena-1","chosen":null,"cancelled":false})"));
    EXPECT_TRUE(queue(R"({"action":"add","text":"q"})").ok());
}

TEST_F(ArenaServiceTest, SigningOutWhileTheServiceIsAskedDropsTheQueue) {
    FakeArena arena(service, {});
    ASSERT_TRUE(queue(R"({"action":"add","text":"kept?"})", "chat", "arena-1").ok());
    FakeReply slow = FakeReply::json(200, arena.round().dump());
    // The vote stays unanswered for 1.5 seconds, long enough for the session to change in between.
    slow.head_delay = 1500ms;
    service.on("POST", kBase + "/vote", slow);
    std::optional<CommandOutcome> voted;
    auto runner = in_background([&] { voted = action(R"({"action":"vote","vote":"a"})"); });
    // The change must come while the vote is under way, not before it is sent.
    ASSERT_TRUE(service.wait_for_requests(kBase + "/vote", 1, 10s));
    login::announce_session_changed(t.app());
    runner.join();
    // The service does answer the vote, but that reply belongs to the old session and is not
    // passed on.
    EXPECT_EQ(testing::error_text(*voted), "Kova session changed");
    // The add made revision 1 and the clearing 2. The follow-up of the old session is gone.
    EXPECT_EQ(queue(R"({"action":"get"})").json(), (Json{{"revision", 2}, {"text", nullptr}}));
}

// ---- the rubric -------------------------------------------------------------

TEST_F(ArenaServiceTest, RubricReadAndSaveWithItsRevisionCheck) {
    FakeArena::Script script;
    script.criticism = "Reward short answers.";
    // The fake starts at revision 4, which the saves below build on.
    script.rubric_revision = 4;
    FakeArena arena(service, script);
    const std::string path = "/api/desktop-ai/workspaces/acct/arena-rubric";

    auto read = rubric(R"({"action":"get"})");
    ASSERT_TRUE(read.ok()) << testing::error_text(read);
    EXPECT_EQ(read.json(), (Json{{"criticism", "Reward short answers."}, {"revision", 4}}));

    struct Case {
        const char* name;
        Json input;
        std::string sent;      // "" when nothing may be sent
        std::string sentence;  // "" for success
    };
    std::string bmp(1600, 'x');
    // The last character needs two UTF-16 units, so the text counts 1,599 + 2 = 1,601 and is one
    // over the limit.
    std::string astral = std::string(1599, 'x') + "\xF0\x9F\x98\x80";  // 1,600 characters, 1,601 units
    // The order of the rows matters, because an accepted save raises the revision: 4 becomes 5,
    // then 6, then 7. A stale save is still sent, and it is the service that refuses it. A null
    // arenaId is left out of the body. In the last row both fields are wrong and the length is
    // reported, so it is checked before the ID.
    const std::vector<Case> cases = {
        {"stale revision", {{"action", "save"}, {"revision", 3}, {"criticism", "Be brief."}},
         R"({"criticism":"Be brief.","revision":3})",
         "Your rubric feedback changed in another window. Reload it and try again."},
        {"current revision with an Arena", {{"action", "save"}, {"revision", 4}, {"criticism", "Be brief."}, {"arenaId", "arena-1"}},
         R"({"arenaId":"arena-1","criticism":"Be brief.","revision":4})", ""},
        {"the same revision again", {{"action", "save"}, {"revision", 4}, {"criticism", "Again"}},
         R"({"criticism":"Again","revision":4})",
         "Your rubric feedback changed in another window. Reload it and try again."},
        {"empty criticism, arenaId null", {{"action", "save"}, {"revision", 5}, {"criticism", ""}, {"arenaId", nullptr}},
         R"({"criticism":"","revision":5})", ""},
        {"1,600 BMP characters", {{"action", "save"}, {"revision", 6}, {"criticism", bmp}},
         Json{{"criticism", bmp}, {"revision", 6}}.dump(), ""},
        {"1,600 characters with one astral", {{"action", "save"}, {"revision", 7}, {"criticism", astral}}, "",
         "Enter up to 1,600 characters of rubric feedback."},
        {"bad Arena id", {{"action", "save"}, {"revision", 7}, {"criticism", "c"}, {"arenaId", "a.b"}}, "", "Invalid Arena ID"},
        {"too long and a bad id", {{"action", "save"}, {"revision", 7}, {"criticism", astral + "x"}, {"arenaId", "a.b"}}, "",
         "Enter up to 1,600 characters of rubric feedback."},
    };
    for (const auto& c : cases) {
        service.clear_requests();
        auto outcome = rubric(c.input.dump());
        auto sent = service.requests_to(path);
        // An empty expectation marks the rows that are refused locally, before any request.
        if (c.sent.empty()) {
            EXPECT_TRUE(sent.empty()) << c.name;
        } else {
            ASSERT_EQ(sent.size(), 1u) << c.name;
            EXPECT_EQ(sent[0].method, "PUT");
            EXPECT_EQ(sent[0].body, c.sent) << c.name;
        }
        if (c.sentence.empty())
            EXPECT_TRUE(outcome.ok()) << c.name << ": " << testing::error_text(outcome);
        else
            EXPECT_EQ(testing::error_text(outcome), c.sentence) << c.name;
    }
    // The last accepted save was the 1,600 letters sent with revision 6. The three refused rows
    // after it changed nothing.
    EXPECT_EQ(arena.rubric(), (Json{{"criticism", bmp}, {"revision", 7}}));

    // The account ID goes into the path as well and is held to the same limit of 120 characters,
    // with the same sentence.
    EXPECT_EQ(testing::error_text(rubric(R"({"action":"get"})", std::string(121, 'a'))), "Invalid Arena ID");
}

}  // namespace
}  // namespace kova_desktop
