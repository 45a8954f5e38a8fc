// A chat turn with a pasted image and a chosen skill, and an image stored
// with a turn, through kova-invoke and real HTTP to the fake service.

#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "chat_media/image_fixtures.hpp"
#include "core/base64.hpp"
#include "fakes/workspace_service/fake_workspace_service.hpp"
#include "login/saved_session.hpp"
#include "native/keyring.hpp"
#include "support/invoke.hpp"
#include "support/temp_dir.hpp"
#include "utility/settings/settings_store.hpp"
#include "utility/store/sqlite.hpp"

namespace kova_desktop {
namespace {

using Json = nlohmann::json;
using testing::FakeReply;
using testing::invoke;

// Plays a chat turn from end to end: paste an image, list and load a skill, send the turn, then
// inspect the request the fake service received. The fixture prepares what the commands need
// beforehand, namely a store with the launcher switched on and a saved session in the keyring.
// State passes between separate runs through the data folder, while each run that talks to the
// service restores the session first. Replies must be registered with the service before the run
// that asks for them.
std::string sse(const std::string& data) { return "data: " + data + "\n\n"; }

// Members are destroyed in reverse order, so the service goes away before the temporary folder
// does.
class ChatMediaInvoke : public ::testing::Test {
protected:
    // The order matters: the first command creates the database that is opened next, and the
    // setting can only be written once it exists. The session is saved last, ready for
    // utility_restore_session.
    void SetUp() override {
        // The store exists after a first start; switch the launcher on in it.
        ASSERT_EQ(run({"utility_chat_list"}).answers().size(), 1u);
        auto db = utility::store::Connection::open(data() / "utilities" / "utilities.sqlite");
        ASSERT_TRUE(db);
        ASSERT_TRUE(utility::write_setting(*db, "launcherEnabled", "true"));
        keyring_ = native::make_system_keyring();
        ASSERT_TRUE(login::store_saved_session(*keyring_, "__Host-kova_session=media").ok());
    }
    void TearDown() override {
        // TearDown also runs when an assertion in SetUp stopped it early, and keyring_ is then
        // still null. The saved session is in the keyring, not in the temporary folder, so it has
        // to be deleted explicitly.
        if (keyring_) (void)login::delete_saved_session(*keyring_);
    }
    const std::filesystem::path& data() const { return temp_.path(); }
    // Every run gets the fake service's environment and a HOME inside the temporary folder. That
    // makes the personal skills the ones a test writes there, not those of whoever runs the tests.
    testing::InvokeRun run(std::vector<std::string> calls) {
        auto env = service_.environment();
        env.push_back("HOME=" + (temp_.path() / "home").string());
        return invoke(data(), calls, env);
    }

    testing::TempDir temp_;
    testing::FakeWorkspaceService service_;
    std::unique_ptr<native::Keyring> keyring_;
};

TEST_F(ChatMediaInvoke, TurnCarriesTheJpegAttachmentAndTheSkillContext) {
    const auto skill_folder = temp_.path() / "home" / ".agent" / "skills" / "haiku";
    std::filesystem::create_directories(skill_folder);
    std::ofstream(skill_folder / "SKILL.md") << "---\nname: haiku\ndescription: Answer in a haiku.\n---\nAnswer in 5-7-5.\n";
    // The scripted stream is one chunk holding three events; the blank line that sse() appends
    // ends each of them.
    service_.on("POST", "/api/desktop-ai/stream",
                FakeReply::events({sse(R"({"type":"start","conversationId":"conv-m"})") +
                                   sse(R"({"type":"delta","text":"Ok"})") + sse(R"({"type":"done"})")}));

    const std::string url = testing::data_url("data:image/png;base64", testing::black_png(100, 50));
    // Listing the skills and attaching the image share a run because neither needs the session.
    // Only the two ids are carried into the later runs.
    auto prepared = run({"--window", "chat", "utility_chat_skills", "--", "--window", "chat", "utility_chat_attach_image",
                         Json{{"input", {{"data", url}}}}.dump()});
    auto answers = prepared.answers();
    ASSERT_EQ(answers.size(), 2u) << prepared.err;
    const Json& skill = answers[0]["ok"]["skills"][0];
    ASSERT_EQ(skill["name"], "haiku") << answers[0];
    EXPECT_EQ(skill["source"], "Personal");
    const std::string image_id = answers[1]["ok"]["id"];

    auto loaded = run({"--window", "chat", "utility_chat_skill", Json{{"id", skill["id"]}, {"name", "haiku"}}.dump()});
    ASSERT_EQ(loaded.answers().size(), 1u) << loaded.err;
    const Json selected = loaded.answers().back()["ok"];
    // The loaded skill has lost its front matter and the newline at the end of the file.
    EXPECT_EQ(selected, Json({{"name", "haiku"}, {"instructions", "Answer in 5-7-5."}}));

    // The turn names the image by its stored id but carries the skill's text itself, in the form
    // utility_chat_skill returned it.
    Json input{{"requestId", "req-m"},  {"accountId", "acc"},     {"prompt", "Describe"},
               {"imageIds", {image_id}}, {"skill", selected}};
    // The session is restored in the same run as the turn, so the turn's answer is the second one.
    auto turn = run({"utility_restore_session", "--", "--window", "chat", "utility_chat_stream",
                     Json{{"input", input}, {"onEvent", "__CHANNEL__:1"}}.dump()});
    ASSERT_EQ(turn.answers().size(), 2u) << turn.err;
    // The stream command answers null on success; the reply text is not part of its answer.
    EXPECT_EQ(turn.answers().back(), Json({{"ok", nullptr}}));

    auto seen = service_.requests_to("/api/desktop-ai/stream");
    ASSERT_EQ(seen.size(), 1u);
    const Json body = Json::parse(seen[0].body);
    ASSERT_EQ(body["images"].size(), 1u);
    // The image went in as a PNG and leaves as a JPEG, so the stored entry was converted for
    // sending.
    EXPECT_EQ(body["images"][0]["mimeType"], "image/jpeg");
    const auto jpeg = decode_base64_strict(body["images"][0]["data"].get<std::string>());
    ASSERT_TRUE(jpeg);
    // 0xFF 0xD8 is the marker that opens every JPEG, so the bytes agree with the declared type.
    EXPECT_EQ((*jpeg)[0], 0xFF);
    EXPECT_EQ((*jpeg)[1], 0xD8);
    // The service gets the skill as finished text that leads up to the user's request. The
    // structured "skill" field is used up on the way and must not be sent as well.
    EXPECT_EQ(body["skillContext"],
              "The user chose the following Agent Skill for this message. Use its instructions within the chat\u2019s "
              "available capabilities.\n\nSkill: haiku\nAnswer in 5-7-5.\n\nUser request:\n");
    EXPECT_FALSE(body.contains("skill"));
}

// Each turn has a single defect: an image id with no stored entry behind it, or skill instructions
// made only of blanks. The second turn still runs after the first has failed.
TEST_F(ChatMediaInvoke, AttachmentFailuresEndTheTurnBeforeItIsSent) {
    Json text_entry{{"requestId", "req-t"}, {"accountId", "acc"}, {"prompt", "x"}, {"imageIds", {"text_nothing"}}};
    Json bad_skill{{"requestId", "req-s"}, {"accountId", "acc"}, {"prompt", "x"},
                   {"skill", {{"name", "haiku"}, {"instructions", "   "}}}};
    auto turn = run({"utility_restore_session", "--", "--window", "chat", "utility_chat_stream",
                     Json{{"input", text_entry}, {"onEvent", "__CHANNEL__:1"}}.dump(), "--", "--window", "chat",
                     "utility_chat_stream", Json{{"input", bad_skill}, {"onEvent", "__CHANNEL__:2"}}.dump()});
    auto answers = turn.answers();
    ASSERT_EQ(answers.size(), 3u) << turn.err;
    EXPECT_EQ(answers[1]["error"], "Clipboard entry unavailable");
    EXPECT_EQ(answers[2]["error"], "Invalid skill instructions");
    // Both refusals must come before any network traffic, so the service has seen no stream
    // request.
    EXPECT_TRUE(service_.requests_to("/api/desktop-ai/stream").empty());
}

TEST_F(ChatMediaInvoke, TurnImagesComeFromTheServiceAsDataUrls) {
    const std::string path = "/api/desktop-ai/conversations/conv-1/turns/turn_2/images/";
    // Each reply exercises one rule for stored turn images. The JPEG is passed on, the PNG is
    // refused for its type, and empty data or data of 700,001 characters counts as unavailable.
    service_.on("GET", path + "0", FakeReply::json(200, R"({"data":"/9j/AAAA","mimeType":"image/jpeg"})"));
    service_.on("GET", path + "1", FakeReply::json(200, R"({"data":"iVBORw0K","mimeType":"image/png"})"));
    service_.on("GET", "/api/desktop-ai/conversations/conv-2/turns/turn_2/images/0",
                FakeReply::json(200, R"({"data":"","mimeType":"image/jpeg"})"));
    service_.on("GET", "/api/desktop-ai/conversations/conv-3/turns/turn_2/images/0",
                FakeReply::json(200, Json{{"data", std::string(700'001, 'A')}, {"mimeType", "image/jpeg"}}.dump()));
    auto image = [](const char* conversation, int index) {
        return Json{{"conversationId", conversation}, {"turnId", "turn_2"}, {"index", index}}.dump();
    };
    // Seven calls in one run: the session, four well-formed requests, a conversation id containing
    // "/../", which would alter the request path, and a valid id asked for from the main window.
    auto runs = run({"utility_restore_session", "--", "--window", "chat", "utility_workspace_chat_image",
                     image("conv-1", 0), "--", "--window", "launcher", "utility_workspace_chat_image", image("conv-1", 1),
                     "--", "--window", "chat", "utility_workspace_chat_image", image("conv-2", 0), "--", "--window",
                     "chat", "utility_workspace_chat_image", image("conv-3", 0), "--", "--window", "chat",
                     "utility_workspace_chat_image", image("conv/../x", 0), "--", "--window", "main",
                     "utility_workspace_chat_image", image("conv-1", 0)});
    auto answers = runs.answers();
    ASSERT_EQ(answers.size(), 7u) << runs.err;
    // The service's Base64 is passed through unchanged behind a data URL header built from its
    // mimeType.
    EXPECT_EQ(answers[1]["ok"], "data:image/jpeg;base64,/9j/AAAA");
    EXPECT_EQ(answers[2]["error"], "Unsupported chat image");
    EXPECT_EQ(answers[3]["error"], "Chat image unavailable");
    EXPECT_EQ(answers[4]["error"], "Chat image unavailable");
    EXPECT_EQ(answers[5]["error"], "Invalid chat image");
    EXPECT_EQ(answers[6]["error"], "Invalid chat image");
    // Only the four well-formed calls from the chat windows reached the service.
    std::size_t image_requests = 0;
    for (const auto& r : service_.requests())
        if (r.path.find("/images/") != std::string::npos) ++image_requests;
    // The fourfold count separates the two kinds of failure: bad replies are judged after the
    // request, while a bad id or the wrong window is refused without sending one.
    EXPECT_EQ(image_requests, 4u);
}

}  // namespace
}  // namespace kova_desktop
