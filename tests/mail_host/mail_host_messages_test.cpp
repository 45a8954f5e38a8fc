// What the workspace mail page gets for each of its requests, with the
// desktop's services recorded.

#include <gtest/gtest.h>

#include "fakes/mail_desktop/recording_mail_desktop.hpp"
#include "mail_host/mail_host.hpp"
#include "mail_host/mail_host_messages.hpp"
#include "mail_host/text_cut.hpp"
#include "support/test_app.hpp"

namespace kova_desktop::mail_host {
namespace {

using Json = nlohmann::json;

// Each test gets its own TestApp: requests go in through ask, which returns what the page would
// receive, and the recording notifications, badge and mail handler then show what the request did
// to the desktop.
class MailHostMessages : public ::testing::Test {
protected:
    MailHostMessages() {
        testing::TestAppOptions options;
        options.set_up = false;
        // With set_up off, the MailCommandQueue state is put in by hand through this hook.
        options.add_states = [](App& app) { app.states().emplace<MailCommandQueue>(); };
        t_ = std::make_unique<testing::TestApp>(std::move(options));
    }
    // An empty optional means the request had no answer, which differs from a JSON false or null.
    std::optional<Json> ask(const Json& request) { return answer_mail_host_message(t_->app(), request); }
    testing::RecordingNotifications& notifications() {
        // The downcast is unchecked, so it holds only while TestApp installs the recording type;
        // with another implementation behind the pointer, its use would be undefined.
        return static_cast<testing::RecordingNotifications&>(*t_->app().platform().notifications);
    }
    testing::RecordingBadge& badge() { return static_cast<testing::RecordingBadge&>(*t_->app().platform().badge); }
    testing::ScriptedMailHandler& handler() {
        return static_cast<testing::ScriptedMailHandler&>(*t_->app().platform().mail_handler);
    }

    std::unique_ptr<testing::TestApp> t_;
};

TEST_F(MailHostMessages, ReadyAndTakeHandOverTheQueue) {
    // Ten commands are posted but eight come back, starting at 3 and ending at 10: the oldest two
    // are dropped and the order is kept.
    for (int n = 1; n <= 10; ++n)
        post_mail_host_message(t_->app(), Json{{"type", "compose"}, {"mail", "mailto:" + std::to_string(n) + "@x.org"}});
    auto ready = ask(Json{{"type", "ready"}});
    ASSERT_TRUE(ready);
    ASSERT_EQ((*ready)["commands"].size(), 8u);
    EXPECT_EQ((*ready)["commands"][0]["mail"], "mailto:3@x.org");
    EXPECT_EQ((*ready)["commands"][7]["mail"], "mailto:10@x.org");
    // The ready request has already emptied the queue, so take answers with an empty list rather
    // than with no answer.
    EXPECT_EQ(ask(Json{{"type", "take"}}), (Json{{"commands", Json::array()}}));
}

TEST_F(MailHostMessages, BadgeCounts) {
    // Fractions lose their decimals (4.9 becomes 4), negative numbers pass unchanged, and text or
    // null counts as 0, so "7" is not parsed.
    const std::pair<Json, std::int64_t> cases[] = {
        {Json(0), 0}, {Json(-3), -3}, {Json("7"), 0}, {Json(4.9), 4}, {Json(1000), 1000}, {Json(nullptr), 0},
    };
    for (const auto& [count, shown] : cases) {
        SCOPED_TRACE(count.dump());
        EXPECT_EQ(ask(Json{{"type", "badge"}, {"count", count}}), Json(true));
        EXPECT_EQ(badge().counts.back(), shown);
    }
    EXPECT_EQ(ask(Json{{"type", "badge"}}), Json(true));
    EXPECT_EQ(badge().counts.back(), 0);
}

TEST_F(MailHostMessages, NotificationsOnlyWhenInstalledOnTheDesktop) {
    const Json request{{"type", "notify"}, {"id", "m1"}, {"title", "Ann"}, {"subtitle", "Lunch"}, {"body", "Today?"}, {"thread", "t1"}};
    // No mail handler is installed yet, so the answer is false and nothing is posted. The status
    // then has no currentMailApp member, which the whole-object comparison also checks.
    EXPECT_EQ(ask(request), Json(false));
    EXPECT_TRUE(notifications().posted.empty());
    EXPECT_EQ(ask(Json{{"type", "status"}}), (Json{{"defaultMailApp", "unavailable"}, {"notifications", "unavailable"}}));

    // Flipping the fake between requests changes the next answer of the same app.
    handler().is_installed = true;
    handler().name = "Mailer";
    EXPECT_EQ(ask(request), Json(1));
    ASSERT_EQ(notifications().posted.size(), 1u);
    EXPECT_EQ(notifications().posted[0].title, "Ann");
    EXPECT_EQ(notifications().posted[0].thread, "t1");
    EXPECT_EQ(ask(Json{{"type", "notify"}, {"id", ""}}), Json(false));
    // A notification the desktop does not accept gives the number 0, while an empty id gives
    // false. The JSON library treats these as unequal, so the two outcomes stay distinct.
    notifications().accepts = false;
    EXPECT_EQ(ask(request), Json(0));
    EXPECT_EQ(ask(Json{{"type", "status"}}),
              (Json{{"defaultMailApp", "no"}, {"currentMailApp", "Mailer"}, {"notifications", "granted"}}));
    EXPECT_EQ(ask(Json{{"type", "make-default"}})->at("defaultMailApp"), "yes");
}

TEST_F(MailHostMessages, WithdrawTakesOnlyStringIds) {
    handler().is_installed = true;
    EXPECT_EQ(ask(Json{{"type", "withdraw"}, {"ids", Json::array({"a", 3, "b"})}}), Json(true));
    EXPECT_EQ(ask(Json{{"type", "withdraw"}, {"ids", "a"}}), Json(true));
    // The record covers both requests: the first adds "a" and "b" and skips 3, the second adds
    // nothing because its ids is not a list.
    EXPECT_EQ(notifications().withdrawn, (std::vector<std::string>{"a", "b"}));
}

TEST_F(MailHostMessages, RequestsWithoutAStringTypeOrOfUnknownTypeHaveNoAnswer) {
    for (const Json& request : {Json::array(), Json{{"type", 3}}, Json{{"kind", "ready"}}, Json{{"type", "open-file"}}})
        EXPECT_FALSE(ask(request)) << request.dump();
}

TEST_F(MailHostMessages, ClearTakesTheBadgeAndNotificationsAway) {
    handler().is_installed = true;
    EXPECT_EQ(ask(Json{{"type", "clear"}}), Json(true));
    EXPECT_EQ(badge().counts, (std::vector<std::int64_t>{0}));
    EXPECT_EQ(notifications().withdrawn_all, 1);
    // Closing the host after a clear must not withdraw everything a second time, so the count
    // stays at 1.
    mail_host_closed(t_->app());
    EXPECT_EQ(notifications().withdrawn_all, 1);
}

TEST_F(MailHostMessages, AClickedNotificationQueuesItsMessageForThePage) {
    handler().is_installed = true;
    (void)install_mail_host(t_->app());
    // The click comes after install_mail_host and before ready, because ready is what hands over
    // the queued open command.
    notifications().click("m42");
    EXPECT_EQ(ask(Json{{"type", "ready"}}), (Json{{"commands", Json::array({Json{{"type", "open"}, {"id", "m42"}}})}}));
}

TEST(TextCut, NeverSplitsACharacterAsSeen) {
    // Five code points in 18 bytes, joined by zero-width joiners into one visible character.
    const std::string family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";  // 8 units
    const std::string e_acute = "e\xCC\x81";
    struct Case {
        std::string text;
        std::size_t limit;
        std::string cut;
    };
    // The limit counts visible characters: 199 letters plus the family make 200 and stay whole.
    // With the accented e as number 200, only the "z" goes and the combining accent stays with its
    // letter.
    const Case cases[] = {
        {std::string(250, 'a'), 200, std::string(200, 'a')},
        {std::string(200, 'a'), 200, std::string(200, 'a')},
        {std::string(199, 'a') + family, 200, std::string(199, 'a') + family},
        {std::string(199, 'a') + e_acute + "z", 200, std::string(199, 'a') + e_acute},
        {"", 200, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(cut_to_graphemes(c.text, c.limit), c.cut) << c.text.size();
}

}  // namespace
}  // namespace kova_desktop::mail_host
