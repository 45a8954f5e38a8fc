// Learned launcher queries: the confirmation rules, forgetting, allowing,
// undoing the last change, and the tool uses that teach them.

#include <gtest/gtest.h>

#include "support/test_app.hpp"
#include "utility/apps/app_usage.hpp"
#include "utility/learning/learned_shortcuts.hpp"
#include "utility/utility_state.hpp"
#include "utility_test_support.hpp"

namespace kova_desktop::utility {
namespace {

using testing::error_text;

class Learning : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(t.setup_status().ok()); }

    // One launch of `path` typed as `alias` in launcher session `session`.
    Status launch(const std::string& path, const std::string& alias, const std::string& session,
                  std::int64_t now = 1000) {
        auto db = t.app().state<UtilityState>()->store.lock();
        return record_app_usage(**db, path, alias, session, now);
    }
    Json call(const std::string& command, const std::string& payload = "{}") {
        auto answer = t.call(command, payload);
        EXPECT_TRUE(answer.ok()) << command << ": " << error_text(answer);
        return answer.ok() ? Json::parse(answer.json_text()) : Json();
    }
    Json list() { return call("launcher_learning"); }
    Json item(const std::string& query) {
        const Json all = list();
        for (const auto& row : all["items"])
            if (row["query"] == query) return row;
        return nullptr;
    }
    std::int64_t count(const std::string& sql) {
        auto db = t.app().state<UtilityState>()->store.lock();
        return query_int(**db, sql);
    }
    std::string undo_token() { return list()["undo"]["token"]; }

    testing::TestApp t;
};

struct Launch {
    std::string path;
    std::string session;
};

struct Row {
    std::string path;
    std::string state;
    std::int64_t confirmations;
    std::int64_t revision;
};

TEST_F(Learning, ConfirmationsUndoAndTheirRules) {
    struct Case {
        std::string name;
        std::vector<Launch> launches;
        Row after;
        std::optional<Row> after_undo;  // none: the undo deletes the row
    };
    const std::vector<Case> cases = {
        {"three sessions make it active", {{"/a", "s1"}, {"/a", "s2"}, {"/a", "s3"}}, {"/a", "active", 3, 3},
         Row{"/a", "pending", 2, 4}},
        {"one session counts once", {{"/a", "s1"}, {"/a", "s1"}, {"/a", "s1"}}, {"/a", "pending", 1, 1}, std::nullopt},
        {"one session counts once whatever the path", {{"/a", "s1"}, {"/b", "s1"}}, {"/a", "pending", 1, 1},
         std::nullopt},
        {"another path starts over", {{"/a", "s1"}, {"/a", "s2"}, {"/b", "s3"}}, {"/b", "pending", 1, 3},
         Row{"/a", "pending", 2, 4}},
        {"an active query chosen elsewhere drops back",
         {{"/a", "s1"}, {"/a", "s2"}, {"/a", "s3"}, {"/b", "s4"}},
         {"/b", "pending", 1, 4},
         Row{"/a", "active", 3, 5}},
        {"an active query chosen again writes nothing",
         {{"/a", "s1"}, {"/a", "s2"}, {"/a", "s3"}, {"/a", "s4"}, {"/a", "s5"}},
         {"/a", "active", 3, 3},
         Row{"/a", "pending", 2, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            auto db = t.app().state<UtilityState>()->store.lock();
            ASSERT_TRUE((*db)->execute("DELETE FROM launcher_shortcuts; DELETE FROM launcher_learning_undo").ok());
        }
        for (const auto& step : c.launches) ASSERT_TRUE(launch(step.path, " Ed ", step.session).ok());
        Json row = item("ed");
        ASSERT_TRUE(row.is_object());
        EXPECT_EQ(row["path"], c.after.path);
        EXPECT_EQ(row["state"], c.after.state);
        EXPECT_EQ(row["confirmations"], c.after.confirmations);
        EXPECT_EQ(row["revision"], c.after.revision);
        Json undo = list()["undo"];
        EXPECT_EQ(undo["kind"], "confirmation");
        EXPECT_EQ(undo["path"], c.after.path);

        Json undone = call("launcher_undo_learning", R"({"input":{"token":")" + undo["token"].get<std::string>() + "\"}}");
        EXPECT_EQ(undone["undo"], nullptr);
        if (!c.after_undo) {
            EXPECT_EQ(undone["items"], Json::array());
            continue;
        }
        ASSERT_EQ(undone["items"].size(), 1u);
        EXPECT_EQ(undone["items"][0]["path"], c.after_undo->path);
        EXPECT_EQ(undone["items"][0]["state"], c.after_undo->state);
        EXPECT_EQ(undone["items"][0]["confirmations"], c.after_undo->confirmations);
        EXPECT_EQ(undone["items"][0]["revision"], c.after_undo->revision);
    }
}

TEST_F(Learning, AnActiveQueryChosenAgainKeepsItsUndoOffer) {
    for (const char* session : {"s1", "s2", "s3"}) ASSERT_TRUE(launch("/a", "ed", session).ok());
    std::string token = undo_token();
    ASSERT_TRUE(launch("/a", "ed", "s4", 9999).ok());
    EXPECT_EQ(undo_token(), token);
    EXPECT_EQ(item("ed")["updatedAt"], 1000);
}

TEST_F(Learning, ForgettingTakesTheAliasAwayAndUndoBringsItBack) {
    for (const char* session : {"s1", "s2", "s3"}) ASSERT_TRUE(launch("kova:links", "ql", session).ok());
    auto links_aliases = [&] { return call("launcher_commands")[2]["learnedAliases"]; };
    EXPECT_EQ(links_aliases(), Json::array({"ql"}));
    Json forgot = call("launcher_change_learning", R"({"input":{"query":"ql","action":"forget","revision":3}})");
    EXPECT_EQ(links_aliases(), Json::array());
    call("launcher_undo_learning", R"({"input":{"token":")" + forgot["undo"]["token"].get<std::string>() + "\"}}");
    EXPECT_EQ(links_aliases(), Json::array({"ql"}));
    EXPECT_EQ(item("ql")["revision"], 5);
}

TEST_F(Learning, ForgetAllowAndTheirRefusals) {
    for (const char* session : {"s1", "s2", "s3"}) ASSERT_TRUE(launch("/a", "ed", session).ok());
    auto change = [&](const std::string& action, std::int64_t revision) {
        return t.call("launcher_change_learning", R"({"input":{"query":"ed","action":")" + action +
                                                      R"(","revision":)" + std::to_string(revision) + "}}");
    };
    EXPECT_EQ(error_text(change("allow", 3)), "Learning is already allowed");
    EXPECT_EQ(error_text(change("forget", 2)), "Shortcut changed. Refresh before trying again.");
    EXPECT_EQ(error_text(t.call("launcher_change_learning",
                                R"({"input":{"query":"nope","action":"forget","revision":1}})")),
              "Shortcut is no longer available");
    EXPECT_EQ(count("SELECT revision FROM launcher_shortcuts WHERE query='ed'"), 3);
    EXPECT_TRUE(t.events().named("utility-learning-changed").empty());

    auto forgot = change("forget", 3);
    ASSERT_TRUE(forgot.ok()) << error_text(forgot);
    Json after = Json::parse(forgot.json_text());
    EXPECT_EQ(after["items"][0]["state"], "forgotten");
    EXPECT_EQ(after["items"][0]["confirmations"], 3);
    EXPECT_EQ(after["undo"]["kind"], "forget");
    EXPECT_EQ(count("SELECT count(*) FROM launcher_shortcuts WHERE state='active'"), 0);
    EXPECT_EQ(t.events().named("utility-apps-changed").size(), 1u);
    EXPECT_EQ(t.events().named("utility-learning-changed").size(), 1u);

    // A forgotten query learns nothing, in any session.
    ASSERT_TRUE(launch("/a", "ed", "s9").ok());
    ASSERT_TRUE(launch("/b", "ed", "s10").ok());
    EXPECT_EQ(item("ed")["revision"], 4);
    // Forgetting again only renews the row.
    ASSERT_TRUE(change("forget", 4).ok());

    Json allowed = Json::parse(change("allow", 5).json_text());
    EXPECT_EQ(allowed["items"][0]["state"], "pending");
    EXPECT_EQ(allowed["items"][0]["confirmations"], 0);
    EXPECT_EQ(count("SELECT last_session IS NULL FROM launcher_shortcuts WHERE query='ed'"), 1);
    // Allowed again: even the session that confirmed last counts anew.
    ASSERT_TRUE(launch("/a", "ed", "s3").ok());
    EXPECT_EQ(item("ed")["confirmations"], 1);
}

TEST_F(Learning, UndoNeedsTheCurrentTokenAndAnUnchangedRow) {
    ASSERT_TRUE(launch("/a", "ed", "s1").ok());
    std::string first = undo_token();
    ASSERT_TRUE(launch("/a", "ed", "s2").ok());
    const std::string stale = "Learning changed. Refresh before undoing.";
    EXPECT_EQ(error_text(t.call("launcher_undo_learning", R"({"input":{"token":")" + first + "\"}}")), stale);

    std::string second = undo_token();
    {
        auto db = t.app().state<UtilityState>()->store.lock();
        ASSERT_TRUE((*db)->execute("UPDATE launcher_shortcuts SET revision=revision+1").ok());
    }
    EXPECT_EQ(error_text(t.call("launcher_undo_learning", R"({"input":{"token":")" + second + "\"}}")), stale);
    EXPECT_EQ(item("ed")["confirmations"], 2);
    EXPECT_TRUE(t.events().named("utility-learning-changed").empty());
}

TEST_F(Learning, ABrokenStoredChangeFailsTheUndoAndWritesNothing) {
    ASSERT_TRUE(launch("/a", "ed", "s1").ok());
    ASSERT_TRUE(launch("/a", "ed", "s2").ok());
    std::string token = undo_token();
    {
        auto db = t.app().state<UtilityState>()->store.lock();
        ASSERT_TRUE((*db)->execute("UPDATE launcher_learning_undo SET before_json='{\"query\":\"ed\"'").ok());
    }
    EXPECT_FALSE(t.call("launcher_undo_learning", R"({"input":{"token":")" + token + "\"}}").ok());
    EXPECT_EQ(item("ed")["confirmations"], 2);
    EXPECT_EQ(list()["undo"]["token"], token);
}

TEST_F(Learning, TheListOrdersByStateThenNewestThenQuery) {
    EXPECT_EQ(t.call("launcher_learning").json_text(), R"({"items":[],"undo":null})");
    {
        auto db = t.app().state<UtilityState>()->store.lock();
        ASSERT_TRUE((*db)->execute("INSERT INTO launcher_shortcuts VALUES('f','/f','forgotten',3,NULL,9,1);"
                                   "INSERT INTO launcher_shortcuts VALUES('p','/p','pending',NULL,'s',5,1);"
                                   "INSERT INTO launcher_shortcuts VALUES('b','/a','active',3,NULL,1,1);"
                                   "INSERT INTO launcher_shortcuts VALUES('a','/a','active',3,NULL,1,1);"
                                   "INSERT INTO launcher_shortcuts VALUES('c','/a','active',3,NULL,2,1);")
                        .ok());
    }
    std::vector<std::string> order;
    const Json all = list();
    for (const auto& row : all["items"]) order.push_back(row["query"]);
    EXPECT_EQ(order, (std::vector<std::string>{"c", "a", "b", "p", "f"}));
    EXPECT_NE(t.call("launcher_learning").json_text().find(
                  R"({"query":"p","path":"/p","state":"pending","confirmations":null,"updatedAt":5,"revision":1})"),
              std::string::npos);
}

TEST_F(Learning, ToolUsesTeachUnderTheToolPath) {
    struct Case {
        std::string input;
        std::string error;
    };
    const std::vector<Case> cases = {
        {R"({"id":"finder","alias":"fi"})", "Unknown launcher tool"},
        {R"({"id":"kova:screenshot"})", "Unknown launcher tool"},
        {R"({"id":"screenshot","alias":"s"})", "Launcher aliases must contain 2–64 characters without control characters"},
        {R"({"id":"screenshot","alias":"   "})", "Launcher aliases must contain 2–64 characters without control characters"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(error_text(t.call("launcher_record_command", R"({"input":)" + c.input + "}")), c.error) << c.input;
    EXPECT_EQ(count("SELECT count(*) FROM app_usage"), 0);
    EXPECT_TRUE(t.events().named("utility-apps-changed").empty());

    auto answer = t.call("launcher_record_command", R"({"input":{"id":"screenshot","alias":"Shot"}})");
    ASSERT_TRUE(answer.ok()) << error_text(answer);
    EXPECT_EQ(answer.json_text(), "null");
    EXPECT_EQ(item("shot")["path"], "kova:screenshot");
    EXPECT_EQ(count("SELECT uses FROM app_usage WHERE path='kova:screenshot'"), 1);
    EXPECT_EQ(t.events().named("utility-learning-changed").size(), 1u);
    ASSERT_TRUE(t.call("launcher_record_command", R"({"input":{"id":"screenshot","alias":null}})").ok());
    EXPECT_EQ(t.events().named("utility-apps-changed").size(), 2u);
    EXPECT_EQ(t.events().named("utility-learning-changed").size(), 1u);
}

}  // namespace
}  // namespace kova_desktop::utility
