// Conversations and accounts read from the fake workspace service.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "connection/session_memory.hpp"
#include "fakes/workspace_service/fake_workspace_service.hpp"
#include "support/test_app.hpp"
#include "utility/chat/chat_streams.hpp"
#include "utility/utility_state.hpp"

namespace kova_desktop {
namespace {

using testing::FakeReply;

// Reads conversation lists, single conversations and accounts through the real commands and checks
// how answers and refusals reach the page. The fixture signs in with a cookie and turns the
// launcher on; each test then sets a fake reply and compares the command's result. Setting a reply
// again for the same path replaces the earlier one, so the order of the steps inside a test
// matters.
class ConversationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        service.export_environment();
        ASSERT_TRUE(t.setup_status().ok());
        t.app().state<utility::UtilityState>()->launcher_enabled = true;
        auto cookie = t.app().state<connection::SessionMemory>()->cookie().lock();
        **cookie = "__Host-kova_session=s3cret";
    }
    testing::FakeWorkspaceService service;
    testing::TestApp t;
};

// Members the app does not know, such as `extra`, must survive.
TEST_F(ConversationsTest, ListPassesTheAnswerThrough) {
    service.on("GET", "/api/desktop-ai/conversations", FakeReply::json(200, R"({"conversations":[{"id":"a"}],"extra":1})"));
    auto list = t.call("utility_chat_list");
    ASSERT_TRUE(list.ok()) << testing::error_text(list);
    EXPECT_EQ(list.json(), (Json{{"conversations", Json::array({Json{{"id", "a"}}})}, {"extra", 1}}));
}

TEST_F(ConversationsTest, GetChecksTheIdAndAnnotates) {
    // A slash would change the request path, and "é" lies outside ASCII; both are refused.
    for (const char* bad : {"a/b", "caf\u00e9"}) {
        EXPECT_EQ(testing::error_text(t.call("utility_chat_get", Json{{"input", {{"id", bad}}}}.dump())), "Invalid conversation");
    }
    // One character too many: 120, used below, is still accepted.
    EXPECT_EQ(testing::error_text(t.call("utility_chat_get", Json{{"input", {{"id", std::string(121, 'a')}}}}.dump())),
              "Invalid conversation");
    // The ids were refused before any request was made.
    EXPECT_TRUE(service.requests().empty());

    std::string id(120, 'a');
    service.on("GET", "/api/desktop-ai/conversations/" + id,
               FakeReply::json(200, R"({"id":")" + id + R"(","messages":[{"role":"assistant","requestId":"r9","status":"running"}]})"));
    // The registration has to be alive during the call. The running message names "r9", and
    // because that stream is registered here, the answer gains `activeRequestId`.
    auto guard = utility::chat::register_chat_stream(t.app(), "r9", utility::chat::WorkspaceOrigin{"a", {}});
    auto got = t.call("utility_chat_get", Json{{"input", {{"id", id}}}}.dump());
    ASSERT_TRUE(got.ok()) << testing::error_text(got);
    EXPECT_EQ(got.json()["activeRequestId"], "r9");

    // An empty id passes the check; the path then ends in a slash and the service's own refusal is
    // shown.
    service.on("GET", "/api/desktop-ai/conversations/", FakeReply::json(404, R"({"message":"No such conversation"})"));
    EXPECT_EQ(testing::error_text(t.call("utility_chat_get", R"({"input":{"id":""}})")), "No such conversation");
}

TEST_F(ConversationsTest, AccountsFailWithAnObject) {
    service.on("GET", "/api/desktop-ai/workspaces", FakeReply::json(200, R"([{"id":"w1"}])"));
    auto ok = t.call("utility_accounts");
    ASSERT_TRUE(ok.ok());
    EXPECT_EQ(ok.json()[0]["id"], "w1");

    // For a 401 the service's message is replaced by a fixed sentence and `expired` is set. The
    // 403 below keeps its message.
    service.on("GET", "/api/desktop-ai/workspaces", FakeReply::json(401, R"({"message":"ignored"})"));
    auto expired = t.call("utility_accounts");
    ASSERT_FALSE(expired.ok());
    EXPECT_EQ(expired.error().value, (Json{{"expired", true}, {"message", "Your Kova session has expired or was revoked."}}));

    service.on("GET", "/api/desktop-ai/workspaces", FakeReply::json(403, R"({"message":"No workspace access"})"));
    EXPECT_EQ(t.call("utility_accounts").error().value, (Json{{"expired", false}, {"message", "No workspace access"}}));

    t.app().state<utility::UtilityState>()->launcher_enabled = false;
    EXPECT_EQ(t.call("utility_accounts").error().value,
              (Json{{"expired", false}, {"message", "Enable Launcher in Desktop settings"}}));
    // The list command reports the same refusal as plain text, not as an object.
    EXPECT_EQ(testing::error_text(t.call("utility_chat_list")), "Enable Launcher in Desktop settings");
}

}  // namespace
}  // namespace kova_desktop
