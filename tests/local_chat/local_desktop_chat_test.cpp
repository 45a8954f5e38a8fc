// A local chat turn with a window attached: the fake model server streams
// tool calls, the scripted helper stands in for the desktop helper, and the
// tool results go back to the model in the next pass.

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <thread>

#include <nlohmann/json.hpp>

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

class LocalDesktopChatTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(t.setup_status().ok()) << t.setup_status().error().message;
        t.app().state<utility::UtilityState>()->launcher_enabled = true;
        t.app().state<utility::desktop_tools::DesktopTools>()->running_program = helper.running_program();
        target_id = utility::desktop_tools::listed_window_target(
                        json::decode<utility::desktop_tools::ListedWindow>(FakeHelper::notes_window()).value(), 1)
                        ->target_id;
        helper.script_notes_window();
        helper.script("click", {FakeHelper::ok(nullptr)});
        server.on("GET", "/v1/models", testing::model_list({"llama3.2:latest"}));
    }
    void TearDown() override { t.runtime().blocking().wait_idle(); }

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

    FakeHelper helper;
    FakeModelServer server;
    TestApp t;
    std::string target_id;
};

TEST_F(LocalDesktopChatTest, ASnapshotCallIsRunAndAnsweredInTheNextPass) {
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
    ASSERT_EQ(messages.size(), first["messages"].size() + 2);
    const Json& assistant = messages[messages.size() - 2];
    EXPECT_EQ(assistant["role"], "assistant");
    EXPECT_EQ(assistant["tool_calls"][0]["id"], "call_1");
    EXPECT_EQ(Json::parse(assistant["tool_calls"][0]["function"]["arguments"].get<std::string>()),
              (Json{{"window", target_id}}));
    const Json& tool = messages.back();
    EXPECT_EQ(tool["role"], "tool");
    EXPECT_EQ(tool["tool_call_id"], "call_1");
    EXPECT_NE(tool["content"].get<std::string>().find("Send"), std::string::npos);

    auto steps = activities();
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

TEST_F(LocalDesktopChatTest, AStopDuringTheApprovalWaitSendsNoAction) {
    server.then("POST", kCompletions, call_pass("call_1", "desktop_snapshot", {{"window", target_id}}));
    server.then("POST", kCompletions,
                call_pass("call_2", "desktop_act", {{"window", target_id}, {"action", "click"}, {"ref", "@s1:e1"}}));
    std::mutex mutex;
    std::optional<CommandOutcome> answer;
    auto payload = json::parse_payload(input("local_d2"));
    ASSERT_TRUE(payload);
    handle_command(t.app(), CommandCall{"utility_local_chat_stream", CommandPayload(std::move(payload).value()),
                                        "chat", [&](CommandOutcome o) {
                                            std::lock_guard lock(mutex);
                                            answer = std::move(o);
                                            t.runtime().main().wake();
                                        }});
    // The main loop checks its conditions on every wake-up.
    std::atomic<bool> ticking{true};
    std::thread ticker([&] {
        while (ticking) {
            t.runtime().main().wake();
            std::this_thread::sleep_for(10ms);
        }
    });
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    auto waiting = [&] {
        for (const auto& a : activities())
            if (a["status"] == "approval") return true;
        return false;
    };
    t.runtime().main().run_until([&] { return waiting() || std::chrono::steady_clock::now() > deadline; });
    EXPECT_TRUE(waiting());
    EXPECT_TRUE(t.call("utility_chat_cancel", R"({"input":{"requestId":"local_d2"}})").ok());
    t.runtime().main().run_until([&] {
        std::lock_guard lock(mutex);
        return answer.has_value() || std::chrono::steady_clock::now() > deadline;
    });
    ticking = false;
    ticker.join();
    std::lock_guard lock(mutex);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(testing::error_text(*answer), "Stopped");
    for (const auto& line : helper.command_lines()) EXPECT_NE(line.at(1), "click");
    EXPECT_EQ(server.requests_to(kCompletions).size(), 2u);
}

}  // namespace
}  // namespace kova_desktop
