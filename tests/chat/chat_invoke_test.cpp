// A whole chat turn through kova-invoke: the saved session is restored from
// the keyring, then the launcher asks and the reply is printed as it streams.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "fakes/workspace_service/fake_workspace_service.hpp"
#include "support/invoke.hpp"
#include "support/temp_dir.hpp"
#include "login/saved_session.hpp"
#include "utility/settings/settings_store.hpp"
#include "utility/store/sqlite.hpp"

namespace kova_desktop {
namespace {

using Json = nlohmann::json;
using testing::FakeReply;
using testing::invoke;

// Frames one server-sent event; the blank line at the end is what closes it.
std::string sse(const std::string& data) { return "data: " + data + "\n\n"; }

TEST(ChatInvoke, LauncherTurnPrintsItsEventsInOrder) {
    testing::TempDir temp;
    const std::filesystem::path& data = temp.path();

    testing::FakeWorkspaceService service;
    std::string body = sse(R"({"type":"start","conversationId":"conv-i"})") + sse(R"({"type":"delta","text":"Bon"})") +
                       sse(R"({"type":"delta","text":"jour"})") + sse(R"({"type":"done","outputTokens":2})");
    // The first chunk is exactly the 50-byte start event. The second holds the 37-byte "Bon" event
    // and the first 4 bytes of the next one, "data", so the reader must keep a partial event until
    // the third chunk completes it.
    service.on("POST", "/api/desktop-ai/stream", FakeReply::events({body.substr(0, 50), body.substr(50, 41), body.substr(91)}));

    // The store exists after a first start; switch the launcher on in it.
    ASSERT_EQ(invoke(data, {"utility_chat_list"}, service.environment()).answers().size(), 1u);
    {
        // The inner block closes this connection before the next invocation opens the same store.
        auto db = utility::store::Connection::open(data / "utilities" / "utilities.sqlite");
        ASSERT_TRUE(db);
        ASSERT_TRUE(utility::write_setting(*db, "launcherEnabled", "true"));
    }
    auto keyring = native::make_system_keyring();
    // Saved before the run because utility_restore_session is expected to answer "ready" from it,
    // and the chat request must carry this cookie.
    ASSERT_TRUE(login::store_saved_session(*keyring, "__Host-kova_session=invoke").ok());

    auto run = invoke(data,
                      {"utility_restore_session", "--", "--window", "launcher", "utility_chat_stream",
                       R"({"input":{"requestId":"req-inv","accountId":"acc","prompt":"Salut"},"onEvent":"__CHANNEL__:1"})"},
                      service.environment());
    // One answer per command, with "--" between the two; error output is shown if the count is
    // off.
    ASSERT_EQ(run.answers().size(), 2u) << run.err;
    EXPECT_EQ(run.answers()[0], Json({{"ok", "ready"}}));
    EXPECT_EQ(run.last(), Json({{"ok", nullptr}}));
    std::vector<Json> channel;
    // The output lines mix answers, events and channel messages, so only those with a channel key
    // are collected, in printed order.
    for (const auto& line : run.lines)
        if (line.contains("channel")) channel.push_back(line["message"]);
    ASSERT_EQ(channel.size(), 4u);
    EXPECT_EQ(channel[0]["type"], "start");
    EXPECT_EQ(channel[1]["text"], "Bon");
    EXPECT_EQ(channel[2]["text"], "jour");
    EXPECT_EQ(channel[3]["type"], "done");
    EXPECT_EQ(channel[3]["metrics"]["passes"], 1);
    // The four channel messages are also sent as application events, one for one.
    EXPECT_EQ(run.events_named("utility-chat-event"), 4);

    auto seen = service.requests_to("/api/desktop-ai/stream");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].cookie, "__Host-kova_session=invoke");
    EXPECT_EQ(seen[0].origin, service.origin());
    // Compared as text: nlohmann::json writes object keys in alphabetical order, so the layout is
    // stable. The images, quickTake and rich fields are not in the input and are filled in on the
    // way.
    EXPECT_EQ(seen[0].body, R"({"accountId":"acc","images":[],"prompt":"Salut","quickTake":true,"requestId":"req-inv",)"
                            R"("richVisuals":true,"richWidgets":true})");

    // The metrics were kept with the conversation.
    auto db = utility::store::Connection::open(data / "utilities" / "utilities.sqlite");
    auto row = db->prepare("SELECT ttft_ms, details FROM chat_response_metrics WHERE conversation='conv-i' AND request='req-inv'");
    // Checks that the query was prepared and that a row came back before any column is read.
    ASSERT_TRUE(row && *row->step());
    // Columns count from zero, so 1 is details.
    EXPECT_EQ(Json::parse(row->text(1))["passes"], 1);

    // The keyring entry lies outside the temporary directory, so it has to be removed explicitly.
    ASSERT_TRUE(login::delete_saved_session(*keyring).ok());
}

}  // namespace
}  // namespace kova_desktop
