// The launcher's two Slack commands through the real gate, with HOME at a
// fixture home that holds a Slack data folder.

#include <gtest/gtest.h>

#include "support/test_app.hpp"
#include "utility/slack/slack_test_data.hpp"
#include "utility/utility_state.hpp"

namespace kova_desktop::utility::slack {
namespace {

namespace fs = std::filesystem;
namespace fx = testing::slack_fixture;
using testing::error_text;
using testing::json;
using testing::member_channel;
using testing::workspace_state;

// An opener that no program answers, as when no program takes slack: links.
class RefusingOpener final : public native::Opener {
public:
    // Fails each open with a text that differs from the sentence the last test expects, which
    // shows that the command answers with its own wording and not the opener's.
    Status open(std::string_view) override { return Error("No application is registered as handling this file"); }
    Status reveal(const fs::path&) override { return Error("no"); }
};

// The members exist before SetUp runs, so the app is built before HOME points at the fixture
// folder. The commands must therefore look HOME up when they are called.
class SlackCommands : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"HOME", "XDG_CONFIG_HOME"}) {
            const char* before = std::getenv(name);
            // Copies the text, because later changes to the environment may invalidate the pointer
            // from getenv. An empty optional means the variable was unset, which TearDown restores
            // as unset and not as an empty value.
            saved.emplace_back(name, before ? std::optional<std::string>(before) : std::nullopt);
        }
        ::setenv("HOME", slack.home().c_str(), 1);
        ::unsetenv("XDG_CONFIG_HOME");
        // A fatal failure here skips the test body, but TearDown still runs, so both variables are
        // saved before this point.
        ASSERT_TRUE(t->setup_status().ok());
        // Without this flag both commands answer with a refusal, whatever the Slack folder holds.
        t->app().state<UtilityState>()->launcher_enabled.store(true);
        json acme = workspace_state("T0ACME", "U0ME", {member_channel("C01", "general"), member_channel("C02", "random")},
                                    "Acme Corp");
        // Only C02 gets a priority, and only C01 gets a visit below, so the listing shows one
        // value of each kind beside its default of zero.
        acme["channelsPriority"] = {{"C02", 1.5}};
        slack.write({{"T0ACME", "U0ME", "Acme"}}, {acme});
        fx::write_console_log(slack.data(), "webapp-console.log", fx::visit_line("T0ACME", "C01"));
    }
    void TearDown() override {
        for (const auto& [name, value] : saved) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }
    CommandOutcome list(const std::string& label = "launcher") { return t->call("launcher_slack_channels", "{}", label); }
    CommandOutcome open(const std::string& team, const std::string& id, const std::string& label = "launcher") {
        return t->call("launcher_open_slack_channel", json{{"teamId", team}, {"id", id}}.dump(), label);
    }
    // The cast to a reference throws std::bad_cast if the app runs with another opener, so this
    // works only while the default test app is in place.
    testing::RecordingOpener& opener() { return dynamic_cast<testing::RecordingOpener&>(*t->app().platform().opener); }

    // Declared before the app and so destroyed after it: the folder object outlives the app that
    // reads it.
    testing::SlackFolder slack;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
    std::unique_ptr<testing::TestApp> t = std::make_unique<testing::TestApp>();
};

TEST_F(SlackCommands, ListsTheChannels) {
    auto answer = list();
    ASSERT_TRUE(answer.ok()) << error_text(answer);
    // Compares the whole text, so key order and number form count too. The workspace is "Acme
    // Corp" from the saved state, not "Acme" from the root-state file.
    EXPECT_EQ(answer.json_text(),
              R"({"channels":[{"teamId":"T0ACME","id":"C01","name":"general","workspace":"Acme Corp","visits":1,"priority":0.0},)"
              R"({"teamId":"T0ACME","id":"C02","name":"random","workspace":"Acme Corp","visits":0,"priority":1.5}],)"
              R"("unavailableWorkspaces":0})");
}

TEST_F(SlackCommands, OpensAListedChannelThroughItsLinkAndHidesTheLauncher) {
    ASSERT_TRUE(list().ok());
    // Right after listing, the list is reused: the store may be gone.
    fs::remove_all(slack.data() / "IndexedDB");
    // Set by hand so that the false checked at the end can only come from the open command.
    t->app().state<UtilityState>()->launcher_shown.store(true);
    auto opened = open("T0ACME", "C02");
    ASSERT_TRUE(opened.ok()) << error_text(opened);
    EXPECT_EQ(opened.json_text(), "null");
    EXPECT_EQ(opener().opened(), std::vector<std::string>{"slack://channel?team=T0ACME&id=C02"});
    EXPECT_FALSE(t->app().state<UtilityState>()->launcher_shown.load());
}

TEST_F(SlackCommands, RefusedChannelsAndPlaces) {
    ASSERT_TRUE(list().ok());
    const std::string gone = "This channel is no longer in your local Slack workspace.";
    // Team and id must both match a listed channel exactly: an unlisted team, another letter case
    // and an id with text added are each turned away before a link is opened.
    EXPECT_EQ(error_text(open("T0OTHER", "C02")), gone);
    EXPECT_EQ(error_text(open("T0ACME", "c02")), gone);
    EXPECT_EQ(error_text(open("T0ACME", "C02&x=1")), gone);
    EXPECT_TRUE(opener().opened().empty());

    const std::string refused = "Open the Kova launcher to use Slack channel search.";
    EXPECT_EQ(error_text(list("chat")), refused);
    EXPECT_EQ(error_text(open("T0ACME", "C02", "main")), refused);
    t->app().state<UtilityState>()->launcher_enabled.store(false);
    EXPECT_EQ(error_text(list()), refused);
    EXPECT_EQ(error_text(t->call("launcher_open_slack_channel", R"({"teamId":"T0ACME"})", "launcher")).empty(), false);
}

TEST_F(SlackCommands, SlackRemovedAfterListing) {
    ASSERT_TRUE(list().ok());
    // Removes the whole data folder, not just the store as in the test above. The list read a
    // moment ago is then no longer enough to open a channel.
    fs::remove_all(slack.data());
    EXPECT_EQ(error_text(open("T0ACME", "C02")), "Install Slack for Mac to search its channels.");
    EXPECT_EQ(error_text(list()), "Install Slack for Mac to search its channels.");
}

TEST_F(SlackCommands, AnOpenerThatRefusesLeavesTheLauncher) {
    testing::TestAppOptions options;
    options.platform.opener = std::make_shared<RefusingOpener>();
    // The new app has its own state, so both launcher flags are set again below. No listing comes
    // first: open has to find C01 by itself before it reaches the opener.
    t = std::make_unique<testing::TestApp>(std::move(options));
    t->app().state<UtilityState>()->launcher_enabled.store(true);
    t->app().state<UtilityState>()->launcher_shown.store(true);
    EXPECT_EQ(error_text(open("T0ACME", "C01")), "Install or open Slack for Mac, then try again.");
    EXPECT_TRUE(t->app().state<UtilityState>()->launcher_shown.load());
}

}  // namespace
}  // namespace kova_desktop::utility::slack
