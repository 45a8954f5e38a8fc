// A local chat turn with a window attached: the fake model server streams
// tool calls, the scripted helper stands in for the desktop helper, and the
// tool results go back to the model in the next pass.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include <nlohmann/json.hpp>

#include "fakes/accessibility/fake_accessibility_bus.hpp"
#include "fakes/agent_desktop/fake_helper.hpp"
#include "fakes/model_servers/fake_model_server.hpp"
#include "json/strict_json.hpp"
#include "support/test_app.hpp"
#include "utility/desktop_tools/desktop_tools_state.hpp"
#include "utility/desktop_tools/desktop_windows.hpp"
#include "utility/utility_state.hpp"

namespace kova_desktop {
namespace {

using namespace std::chrono_literals;
using testing::FakeHelper;
using testing::FakeModelServer;
using testing::TestApp;
using testing::ToolCallFragment;

const std::string kCompletions = "/v1/chat/completions";

// Fixture for turns that use desktop tools. A turn that needs no help from the test goes through
// `t.call`. A turn that waits for an approval is begun with `start`, watched with `run_until` and
// collected with `answer`, in that order and once per test.
class LocalDesktopChatTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(t.setup_status().ok()) << t.setup_status().error().message;
        t.app().state<utility::UtilityState>()->launcher_enabled = true;
        // From here on the app runs the scripted helper for its desktop commands, so its recorded
        // command lines show what would have been done to the desktop.
        t.app().state<utility::desktop_tools::DesktopTools>()->running_program = helper.running_program();
        // The id is worked out with the app's own function from the same window the helper will
        // list. An id written by hand would not match when the app looks the window up.
        target_id = utility::desktop_tools::listed_window_target(
                        json::decode<utility::desktop_tools::ListedWindow>(FakeHelper::notes_window()).value(), 1)
                        ->target_id;
        helper.script_notes_window();
        helper.script("click", {FakeHelper::ok(nullptr)});
        server.on("GET", "/v1/models", testing::model_list({"llama3.2:latest"}));
    }
    void TearDown() override {
        // The ticker uses the app, so it has to end before the app does, and a thread still
        // joinable at its destruction would end the process. After `answer` it is already joined
        // and the check skips it.
        ticking_ = false;
        if (ticker_.joinable()) ticker_.join();
        t.runtime().blocking().wait_idle();
    }

    std::string input(const std::string& request) const {
        Json windows = Json::array({{{"id", target_id}, {"app", "Notes"}, {"title", "Todo"}}});
        return Json{{"input",
                     {{"requestId", request},
                      {"prompt", "Hi"},
                      {"port", server.port()},
                      {"model", "llama3.2:latest"},
                      {"desktopTools", windows}}},
                    {"onEvent", "__CHANNEL__:1"}}
            .dump();
    }
    // A pass that streams one call, its arguments in two fragments.
    testing::ModelReply call_pass(const std::string& id, const std::string& name, const Json& arguments) const {
        const std::string text = arguments.dump();
        // Cuts the arguments so that neither part is valid JSON: `{"window":"w1"}` has 15
        // characters and becomes `{"windo` and `w":"w1"}`. The second fragment has no id and no
        // name, so only the index 0 ties it to the first.
        const std::size_t half = text.size() / 2;
        return testing::completion_stream(
            {testing::openai_tool_call_delta(ToolCallFragment{0, id, name, text.substr(0, half)}),
             testing::openai_tool_call_delta(ToolCallFragment{0, std::nullopt, std::nullopt, text.substr(half)}),
             testing::openai_delta("", "tool_calls")});
    }
    std::vector<Json> activities() {
        std::vector<Json> out;
        for (const auto& m : t.events().messages())
            if (m.payload.value("type", "") == "desktop_activity") out.push_back(m.payload["activity"]);
        return out;
    }
    std::vector<std::string> outcomes(const std::string& request) {
        auto db = t.app().state<utility::UtilityState>()->store.lock();
        auto st = (*db)->prepare("SELECT outcome FROM local_inference_stats WHERE request=?1 ORDER BY pass_index");
        st->bind(1, request);
        std::vector<std::string> out;
        while (*st->step()) out.push_back(st->text(0));
        return out;
    }

    // Whether the helper was asked to click, wherever the command stands among its options.
    bool ran_click() {
        for (const auto& line : helper.command_lines())
            if (std::find(line.begin(), line.end(), "click") != line.end()) return true;
        return false;
    }
    // Looks through the whole record, so it stays true after the approval was given or the turn
    // stopped. It can tell that an approval was asked for, not that one is still open.
    bool waits_for_approval() {
        for (const auto& a : activities())
            if (a["status"] == "approval") return true;
        return false;
    }

    // Starts a turn from the chat window whose answer comes later, while the
    // test goes on calling commands.
    void start(const std::string& request) {
        auto payload = json::parse_payload(input(request));
        ASSERT_TRUE(payload);
        handle_command(t.app(), CommandCall{"utility_local_chat_stream", CommandPayload(std::move(payload).value()),
                                            "chat", [this](CommandOutcome o) {
                                                std::lock_guard lock(mutex_);
                                                answer_ = std::move(o);
                                                t.runtime().main().wake();
                                            }});
        // The main loop checks its conditions on every wake-up.
        ticking_ = true;
        // Assigning to a thread that is still joinable ends the process, so a second `start` is
        // allowed only after `answer` has joined the first ticker.
        ticker_ = std::thread([this] {
            while (ticking_) {
                t.runtime().main().wake();
                std::this_thread::sleep_for(10ms);
            }
        });
    }
    // Runs the main loop until `done` holds or 20 seconds passed; answers `done`.
    bool run_until(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        t.runtime().main().run_until([&] { return done() || std::chrono::steady_clock::now() > deadline; });
        // Asked again because the loop also ends at the deadline; only this tells success from a
        // timeout.
        return done();
    }
    // The started turn's answer, once it arrived.
    std::optional<CommandOutcome> answer() {
        // The result is ignored on purpose of the return type: after a timeout `answer_` is still
        // empty, and the caller has to check for that before using it.
        run_until([this] {
            std::lock_guard lock(mutex_);
            return answer_.has_value();
        });
        ticking_ = false;
        if (ticker_.joinable()) ticker_.join();
        std::lock_guard lock(mutex_);
        return answer_;
    }

    // Static, because it is called to initialise the member `t`, before the fixture is complete.
    static testing::TestAppOptions with_accessibility(std::shared_ptr<testing::FakeAccessibilityBus> accessibility) {
        testing::TestAppOptions options;
        options.platform.accessibility = std::move(accessibility);
        return options;
    }

    FakeHelper helper;
    FakeModelServer server;
    // Has to stand before `t`, which is built from it. The fixture keeps its own pointer so that a
    // test can take accessibility away later.
    std::shared_ptr<testing::FakeAccessibilityBus> accessibility = std::make_shared<testing::FakeAccessibilityBus>(true);
    TestApp t{with_accessibility(accessibility)};
    std::string target_id;

private:
    std::mutex mutex_;
    std::optional<CommandOutcome> answer_;
    // Atomic because the test thread clears it while the ticker thread reads it; `answer_` is
    // guarded by the mutex instead.
    std::atomic<bool> ticking_{false};
    std::thread ticker_;
};

TEST_F(LocalDesktopChatTest, ASnapshotCallIsRunAndAnsweredInTheNextPass) {
    // `then` lines up replies for successive requests: the first pass gets the tool call and the
    // second gets the closing text.
    server.then("POST", kCompletions, call_pass("call_1", "desktop_snapshot", {{"window", target_id}}));
    server.then("POST", kCompletions,
                testing::completion_stream({testing::openai_delta("It has a Send button.", "stop"),
                                            testing::openai_usage(40, 6)}));
    auto outcome = t.call("utility_local_chat_stream", input("local_d1"), "launcher");
    ASSERT_TRUE(outcome.ok()) << testing::error_text(outcome);

    auto sent = server.requests_to(kCompletions);
    ASSERT_EQ(sent.size(), 2u);
    const Json first = Json::parse(sent[0].body);
    ASSERT_EQ(first["tools"].size(), 3u);
    EXPECT_EQ(first["messages"][0]["role"], "system");
    EXPECT_NE(first["messages"][0]["content"].get<std::string>().find("Selected windows: [{\"app\":\"Notes\",\"id\":\"" +
                                                                       target_id + "\""),
              std::string::npos);

    const Json second = Json::parse(sent[1].body);
    const Json& messages = second["messages"];
    // Exactly two messages are added to the first pass: the model's own call and the result that
    // answers it, tied together by "call_1".
    ASSERT_EQ(messages.size(), first["messages"].size() + 2);
    const Json& assistant = messages[messages.size() - 2];
    EXPECT_EQ(assistant["role"], "assistant");
    EXPECT_EQ(assistant["tool_calls"][0]["id"], "call_1");
    // The arguments travel as JSON text inside a string, so they are parsed before comparing.
    // Equality shows that the two streamed halves were joined correctly.
    EXPECT_EQ(Json::parse(assistant["tool_calls"][0]["function"]["arguments"].get<std::string>()),
              (Json{{"window", target_id}}));
    const Json& tool = messages.back();
    EXPECT_EQ(tool["role"], "tool");
    EXPECT_EQ(tool["tool_call_id"], "call_1");
    EXPECT_NE(tool["content"].get<std::string>().find("Send"), std::string::npos);

    auto steps = activities();
    // The one call is reported twice, as running and as done, but is stored as a single activity,
    // which the last check of this test confirms.
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[0]["status"], "running");
    EXPECT_EQ(steps[1]["status"], "done");
    EXPECT_EQ(outcomes("local_d1"), (std::vector<std::string>{"tool_call", "complete"}));

    auto stored = t.call("utility_local_chat_get", R"({"input":{"id":"local_d1"}})");
    ASSERT_TRUE(stored.ok()) << testing::error_text(stored);
    EXPECT_EQ(stored.json()["messages"][1]["content"], "It has a Send button.");
    EXPECT_EQ(stored.json()["messages"][1]["status"], "complete");
    EXPECT_EQ(stored.json()["messages"][1]["activities"].size(), 1u);
}

// With the session's accessibility gone since the windows were chosen, the
// turn says what to enable; no window is listed and the model is not asked.
TEST_F(LocalDesktopChatTest, WithoutAccessibilityTheTurnSaysWhatToEnable) {
    // `SetUp` has already built the app with accessibility reachable, so this is a loss between
    // choosing the window and sending the prompt.
    accessibility->set_reachable(false);
    EXPECT_EQ(testing::error_text(t.call("utility_local_chat_stream", input("local_a1"), "launcher")),
              "Enable Kova in System Settings → Privacy & Security → Accessibility, then refresh windows.");
    for (const auto& line : helper.command_lines())
        EXPECT_EQ(std::find(line.begin(), line.end(), "list-windows"), line.end());
    EXPECT_TRUE(server.requests_to(kCompletions).empty());
}

TEST_F(LocalDesktopChatTest, AStopDuringTheApprovalWaitSendsNoAction) {
    server.then("POST", kCompletions, call_pass("call_1", "desktop_snapshot", {{"window", target_id}}));
    server.then("POST", kCompletions,
                call_pass("call_2", "desktop_act", {{"window", target_id}, {"action", "click"}, {"ref", "@s1:e1"}}));
    start("local_d2");
    // Only an expectation, so that even after a timeout the turn is still cancelled and its answer
    // collected.
    EXPECT_TRUE(run_until([this] { return waits_for_approval(); }));
    EXPECT_TRUE(t.call("utility_chat_cancel", R"({"input":{"requestId":"local_d2"}})").ok());
    auto answered = answer();
    ASSERT_TRUE(answered.has_value());
    EXPECT_EQ(testing::error_text(*answered), "Stopped");
    EXPECT_FALSE(ran_click());
    // The snapshot and the click request took one pass each. A third request would mean that the
    // stopped turn went on to the model.
    EXPECT_EQ(server.requests_to(kCompletions).size(), 2u);
}

TEST_F(LocalDesktopChatTest, AnApprovedActionRunsAndItsResultGoesBackToTheModel) {
    server.then("POST", kCompletions, call_pass("call_1", "desktop_snapshot", {{"window", target_id}}));
    server.then("POST", kCompletions,
                call_pass("call_2", "desktop_act", {{"window", target_id}, {"action", "click"}, {"ref", "@s1:e1"}}));
    server.then("POST", kCompletions, testing::completion_stream({testing::openai_delta("Sent.", "stop")}));
    start("local_d3");
    ASSERT_TRUE(run_until([this] { return waits_for_approval(); }));
    // At this point the approval has been asked for but not given, so a click already sent would
    // have bypassed the user.
    EXPECT_FALSE(ran_click());
    // The approval names the turn by its request id and the step by the model's own call id.
    // Unlike the chat commands, its payload is not wrapped in `input`.
    auto approved = t.call("utility_desktop_approval", R"({"requestId":"local_d3","callId":"call_2","allow":true})", "chat");
    ASSERT_TRUE(approved.ok()) << testing::error_text(approved);

    auto answered = answer();
    ASSERT_TRUE(answered.has_value());
    ASSERT_TRUE(answered->ok()) << testing::error_text(*answered);
    EXPECT_TRUE(ran_click());
    auto sent = server.requests_to(kCompletions);
    ASSERT_EQ(sent.size(), 3u);
    const Json last_pass = Json::parse(sent[2].body);
    const Json& result = last_pass["messages"].back();
    EXPECT_EQ(result["role"], "tool");
    EXPECT_EQ(result["tool_call_id"], "call_2");
    // The content is itself JSON text, so the quotes around the name carry backslashes there. The
    // model named only the reference "@s1:e1"; the result names the element as "Send".
    EXPECT_NE(result["content"].get<std::string>().find("click \\\"Send\\\""), std::string::npos) << result.dump();
    auto steps = activities();
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.back()["id"], "call_2");
    EXPECT_EQ(steps.back()["status"], "done");
}

}  // namespace
}  // namespace kova_desktop
