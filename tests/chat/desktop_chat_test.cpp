// A workspace chat turn with windows attached: the scripted helper stands in
// for the desktop helper, the fake workspace service asks for tool calls,
// and the approval arrives through the real command.

#include <gtest/gtest.h>

#include <thread>

#include <nlohmann/json.hpp>

#include "connection/session_memory.hpp"
#include "fakes/agent_desktop/fake_helper.hpp"
#include "fakes/workspace_service/fake_workspace_service.hpp"
#include "json/strict_json.hpp"
#include "support/test_app.hpp"
#include "utility/desktop_tools/desktop_tools_state.hpp"
#include "utility/desktop_tools/desktop_windows.hpp"
#include "utility/png_fixture.hpp"
#include "utility/utility_state.hpp"

namespace kova_desktop {
namespace {

using namespace std::chrono_literals;
using testing::FakeHelper;
using testing::FakeReply;
using testing::FakeWorkspaceService;
using testing::TestApp;

// Plays chat turns in which the model asks for work on a desktop window. The fake service answers
// the first request with a tool call, the app runs it through the scripted helper and posts the
// result, and the reply to that post is the next pass of the same turn. Actions pause in between
// until an approval command arrives. The fixture must script the helper before a turn starts, and
// the window id it computes has to match the one the app derives from the helper's listing.
const std::string kStreamPath = "/api/desktop-ai/stream";
const std::string kToolResultPath = "/api/desktop-ai/tool-result";
const std::string kCancelPath = "/api/desktop-ai/cancel";

// Takes JSON instead of text, so the events can be built from values such as the window id.
std::string sse(const Json& data) { return "data: " + data.dump() + "\n\n"; }

class DesktopChatTest : public ::testing::Test {
protected:
    void SetUp() override {
        service.export_environment();
        ASSERT_TRUE(t.setup_status().ok()) << t.setup_status().error().message;
        t.app().state<utility::UtilityState>()->launcher_enabled = true;
        auto cookie = t.app().state<connection::SessionMemory>()->cookie().lock();
        **cookie = "__Host-kova_session=s3cret";
        // Replaces the program the app would start, so that the calls are recorded and answered by
        // the script.
        t.app().state<utility::desktop_tools::DesktopTools>()->running_program = helper.running_program();
        // The id is computed with the app's own function from the same listing the helper returns.
        // A fixed id would stop matching if the way it is derived changed.
        target_id = utility::desktop_tools::listed_window_target(
                        json::decode<utility::desktop_tools::ListedWindow>(FakeHelper::notes_window()).value(), 1)
                        ->target_id;
        helper.script_notes_window();
        auto bytes = testing::black_png(120, 80);
        // The temporary stream is closed at the end of the statement, so the picture is complete
        // on disk before the helper copies it.
        std::ofstream(dir.path() / "w.png", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        // The helper delivers a screenshot as a file at the path given as its last argument, not
        // in its output.
        helper.script("screenshot", {{{"stdout", R"({"ok":true})"}, {"copy_to_last_argument", (dir.path() / "w.png").string()}}});
        helper.script("click", {FakeHelper::ok(nullptr)});
    }
    // Work still running in the background may use the helper or the service, so it has to end
    // before the members are destroyed.
    void TearDown() override { t.runtime().blocking().wait_idle(); }

    // `title` is a parameter so that a test can send one that no longer fits the window's listing.
    std::string input(const std::string& request, const std::string& title = "Todo") {
        Json windows = Json::array({{{"id", target_id}, {"app", "Notes"}, {"title", title}}});
        return Json{{"input", {{"requestId", request}, {"accountId", "acc"}, {"prompt", "Hi"}, {"desktopTools", windows}}},
                    {"onEvent", "__CHANNEL__:1"}}
            .dump();
    }
    // Has no done event: the tool call closes this pass, and the turn goes on with the reply to
    // the posted result.
    static FakeReply tool_call(const std::string& id, const std::string& name, const Json& arguments) {
        return FakeReply::events({sse({{"type", "start"}, {"conversationId", "conv-1"}}) +
                                  sse({{"type", "tool_call"}, {"call", {{"id", id}, {"name", name}, {"arguments", arguments}}}})});
    }
    // A closing pass. It has no start event, since the conversation is already known from the
    // first one.
    static FakeReply answer(const std::string& text) {
        return FakeReply::events({sse({{"type", "delta"}, {"text", text}}) + sse({{"type", "done"}})});
    }
    // The steps shown to the user, picked from the channel's messages. Looking up `type` with a
    // default skips messages without one.
    std::vector<Json> activities() {
        std::vector<Json> out;
        for (const auto& m : t.events().messages())
            if (m.payload.value("type", "") == "desktop_activity") out.push_back(m.payload["activity"]);
        return out;
    }

    // Destroyed last, after the app, service and helper declared below it, because the helper's
    // script points to the picture in it.
    testing::TempDir dir;
    FakeHelper helper;
    FakeWorkspaceService service;
    TestApp t;
    std::string target_id;
};

// Reading a window needs no approval: the snapshot runs at once, and its result brings the final
// text.
TEST_F(DesktopChatTest, ASnapshotResultOpensTheNextPass) {
    service.on("POST", kStreamPath, tool_call("call-1", "desktop_snapshot", {{"window", target_id}}));
    service.on("POST", kToolResultPath, answer("Read it."));
    auto outcome = t.call("utility_chat_stream", input("req-1"), "launcher");
    ASSERT_TRUE(outcome.ok()) << testing::error_text(outcome);

    auto first = service.requests_to(kStreamPath);
    ASSERT_EQ(first.size(), 1u);
    auto sent = json::parse_strict(first[0].body);
    // Parsed values are compared here, so the order of the keys does not matter.
    EXPECT_EQ((*sent)["desktopTools"], Json::array({{{"app", "Notes"}, {"id", target_id}, {"title", "Todo"}}}));
    auto results = service.requests_to(kToolResultPath);
    ASSERT_EQ(results.size(), 1u);
    auto body = json::parse_strict(results[0].body);
    ASSERT_TRUE(body);
    EXPECT_EQ((*body)["requestId"], "req-1");
    EXPECT_EQ((*body)["conversationId"], "conv-1");
    // The call id ties the result to the request of the model that asked for it.
    EXPECT_EQ((*body)["callId"], "call-1");
    EXPECT_EQ((*body)["result"]["elements"][0]["name"], "Send");
    // Position 1 is directly after the opening brace, so `callId` is the first key.
    EXPECT_EQ(results[0].body.find("\"callId\""), 1u);  // keys in byte order

    auto steps = activities();
    // One tool call gives two steps, running and done.
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[0]["status"], "running");
    EXPECT_EQ(steps[1]["status"], "done");
    // The stored picture, not its bytes, reaches the windows.
    ASSERT_TRUE(steps[1].contains("image"));
    // A data URL would carry the whole picture in the event; what is sent is a reference to the
    // stored one.
    EXPECT_EQ(steps[1]["image"].get<std::string>().find("data:"), std::string::npos);
    auto shown = t.events().named("utility-chat-event");
    EXPECT_EQ(shown.back()["assistantText"], "Read it.");
    // The turn's session folder went with the turn.
    for (const auto& call : helper.calls()) EXPECT_FALSE(std::filesystem::exists(call["env"]["TMPDIR"].get<std::string>()));
}

// Two tool calls in one turn. The snapshot passes freely, but the click must not reach the helper
// until the chat window allows it.
TEST_F(DesktopChatTest, AnActionWaitsForTheUsersApprovalFromTheChatWindow) {
    // The replies are used in order: the stream asks for the snapshot, the first result is
    // answered with the click, and the second with the closing text.
    service.then("POST", kStreamPath, tool_call("call-1", "desktop_snapshot", {{"window", target_id}}));
    service.then("POST", kToolResultPath,
                 FakeReply::events({sse({{"type", "tool_call"},
                                         {"call", {{"id", "call-2"}, {"name", "desktop_act"},
                                                   {"arguments", {{"window", target_id}, {"action", "click"}, {"ref", "@s1:e1"}}}}}})}));
    service.then("POST", kToolResultPath, answer("Clicked."));

    std::mutex mutex;
    std::optional<CommandOutcome> streamed;
    auto parsed = json::parse_payload(input("req-2"));
    // Started without waiting, because the approval has to be sent while this command is still
    // open.
    handle_command(t.app(), CommandCall{"utility_chat_stream", CommandPayload(std::move(parsed).value()), "chat",
                                        [&](CommandOutcome outcome) {
                                            std::lock_guard lock(mutex);
                                            streamed = std::move(outcome);
                                        }});
    // The main loop checks its conditions on every wake-up.
    std::atomic<bool> ticking{true};
    std::thread ticker([&] {
        while (ticking) {
            t.runtime().main().wake();
            std::this_thread::sleep_for(10ms);
        }
    });
    // One deadline of 20 seconds covers both waits below. It is part of their conditions, so a
    // turn that hangs ends in a failed check instead of blocking.
    auto deadline = std::chrono::steady_clock::now() + 20s;
    t.runtime().main().run_until([&] {
        if (std::chrono::steady_clock::now() > deadline) return true;
        for (const auto& a : activities())
            if (a["status"] == "approval") return true;
        return false;
    });
    // The wait may have ended by the deadline, so the approval step is looked for once more.
    bool waiting = false;
    for (const auto& a : activities()) waiting = waiting || a["status"] == "approval";
    EXPECT_TRUE(waiting);
    for (const auto& line : helper.command_lines()) EXPECT_NE(line[0], "click");
    const std::string answer_payload = R"({"requestId":"req-2","callId":"call-2","allow":true})";
    // The refused attempt from another window does not use up the approval: the same payload works
    // from the chat window next.
    EXPECT_EQ(testing::error_text(t.call("utility_desktop_approval", answer_payload, "workspace")),
              "Open AI in the enabled launcher to use desktop tools.");
    EXPECT_TRUE(t.call("utility_desktop_approval", answer_payload, "chat").ok());
    t.runtime().main().run_until([&] {
        std::lock_guard lock(mutex);
        return streamed.has_value() || std::chrono::steady_clock::now() > deadline;
    });
    // The ticker is stopped and joined before the next ASSERT. Leaving the test with a joinable
    // `std::thread` would terminate the process.
    ticking = false;
    ticker.join();
    {
        std::lock_guard lock(mutex);
        ASSERT_TRUE(streamed && streamed->ok()) << (streamed ? testing::error_text(*streamed) : "no answer");
    }
    // An approval counts once; the same answer sent again finds nothing waiting.
    EXPECT_EQ(testing::error_text(t.call("utility_desktop_approval", answer_payload, "chat")),
              "This approval is no longer pending.");

    auto results = service.requests_to(kToolResultPath);
    ASSERT_EQ(results.size(), 2u);
    auto body = json::parse_strict(results[1].body);
    // The result names the element by its label, not by the reference "@s1:e1" from the call.
    EXPECT_EQ((*body)["result"]["action"], "click \"Send\"");
    int clicks = 0;
    // The comparison adds 1 for each click line, so the final 1 also rules out a repeated click.
    for (const auto& line : helper.command_lines()) clicks += line[0] == "click";
    EXPECT_EQ(clicks, 1);
}

// The selection sent by the page is compared with what the helper lists now, and a bad one is
// refused before the service is contacted.
TEST_F(DesktopChatTest, WindowsAreMatchedAgainstAFreshListing) {
    EXPECT_EQ(testing::error_text(t.call("utility_chat_stream", input("req-3", "Renamed"), "launcher")),
              "A selected window changed or closed. Select it again.");
    Json twice = Json::parse(input("req-4"));
    twice["input"]["desktopTools"].push_back(twice["input"]["desktopTools"][0]);
    EXPECT_EQ(testing::error_text(t.call("utility_chat_stream", twice.dump(), "launcher")), "Duplicate desktop window.");
    Json five = Json::parse(input("req-5"));
    // One window plus four copies makes five. They are duplicates as well, so the sentence shows
    // that the number is checked before the repeats.
    for (int i = 0; i < 4; ++i) five["input"]["desktopTools"].push_back(five["input"]["desktopTools"][0]);
    EXPECT_EQ(testing::error_text(t.call("utility_chat_stream", five.dump(), "launcher")),
              "Select one to four windows for this message.");
    EXPECT_TRUE(service.requests_to(kStreamPath).empty());
}

// A turn with windows that fails on the app's side sends a cancel, so the service does not keep
// waiting for a tool result.
TEST_F(DesktopChatTest, AFailedReplyWithWindowsTellsTheServiceToStop) {
    // The id is not among the windows attached to this turn, so the call is refused.
    service.on("POST", kStreamPath, tool_call("call-1", "desktop_snapshot", {{"window", "w-99-0000000000000000"}}));
    service.on("POST", kCancelPath, FakeReply::json(200, "{}"));
    EXPECT_EQ(testing::error_text(t.call("utility_chat_stream", input("req-6"), "launcher")),
              "That window was not selected for this turn.");
    auto cancels = service.requests_to(kCancelPath);
    ASSERT_EQ(cancels.size(), 1u);
    EXPECT_EQ(cancels[0].body, R"({"requestId":"req-6"})");
}

// The listing is open to the launcher and the chat window while the launcher is on, and the
// helper's errors are turned into a sentence for the user.
TEST_F(DesktopChatTest, TheWindowListForTheChooser) {
    EXPECT_EQ(testing::error_text(t.call("utility_desktop_windows", "{}", "main")),
              "Open AI in the enabled launcher to use desktop tools.");
    auto windows = t.call("utility_desktop_windows", "{}", "launcher");
    ASSERT_TRUE(windows.ok()) << testing::error_text(windows);
    EXPECT_EQ(windows.json(), Json::array({{{"id", target_id}, {"app", "Notes"}, {"title", "Todo"}}}));
    // Compares the text itself, since the JSON comparison above ignores key order. The page gets
    // id, app and title in this order.
    EXPECT_EQ(windows.json_text(), R"([{"id":")" + target_id + R"(","app":"Notes","title":"Todo"}])");
    helper.script("list-windows", {FakeHelper::fail("PERM_DENIED")});
    // The helper's code is kept in brackets behind the explanation.
    EXPECT_EQ(testing::error_text(t.call("utility_desktop_windows", "{}", "chat")),
              "Allow Kova in macOS Privacy & Security for Accessibility or Screen Recording. (PERM_DENIED)");
    // One session for every listing.
    std::set<std::string> sessions;
    // Equal session names collapse in the set, so a size of 1 means that both listings, the failed
    // one included, ran in the same session.
    for (const auto& call : helper.calls()) sessions.insert(call["env"]["AGENT_DESKTOP_SESSION"]);
    EXPECT_EQ(sessions.size(), 1u);
    t.app().state<utility::UtilityState>()->launcher_enabled = false;
    // Earlier listings are removed from the record, so the empty list below proves that the
    // refusal came before the helper was started.
    helper.clear_calls();
    EXPECT_EQ(testing::error_text(t.call("utility_desktop_windows", "{}", "launcher")),
              "Open AI in the enabled launcher to use desktop tools.");
    EXPECT_TRUE(helper.calls().empty());
}

}  // namespace
}  // namespace kova_desktop
