// `launcher_mail` and `launcher_mail_settings` through the real gate against
// the fake workspace service.

#include <gtest/gtest.h>

#include <thread>

#include "connection/session_memory.hpp"
#include "fakes/browser/recording_browser_opener.hpp"
#include "fakes/keyring/keyring_double.hpp"
#include "fakes/workspace_service/fake_workspace_service.hpp"
#include "support/test_app.hpp"
#include "utility/utility_state.hpp"

namespace kova_desktop::utility::mail {
namespace {

using testing::FakeReply;
using testing::FakeWorkspaceService;
using testing::TestApp;

// Calls the mail commands as a given window and checks three things together: the answer, the
// requests that reached the fake service, and what a later cached call returns. The session cookie
// sits in SessionMemory, and the tests replace it to play a sign-in, a change of account or a
// sign-out. A recent or warm call asks the service and fills a cache tied to that cookie; a search
// asks too but leaves the cache alone, and cached answers from memory. Replies have to be set on
// the service before the call that uses them.
constexpr const char* kRecent = "/api/mail/launcher";
constexpr const char* kSearch = "/api/mail/launcher/search";

// One owned mailbox and one that is not, with a message each, so a filter on ownership halves both
// lists. It also carries an unknown field, a reconnect entry without linkedUserId and a checkedAt
// of 5, to show what is dropped, filled in and replaced.
const char* const kSummary = R"({
  "mailboxes": [{"id": "a", "email": "ann@example.com", "owned": true, "extra": 1},
                {"id": "b", "email": "team@example.com", "owned": false}],
  "messages": [{"id": "m1", "accountId": "a", "threadId": "t1", "from": "Bo", "subject": "Hi",
                "snippet": "Lunch?", "receivedAt": 1759990000000},
               {"id": "m2", "accountId": "b", "threadId": "t2", "from": "Cy", "subject": "Team",
                "snippet": "Stand-up", "receivedAt": 1759990001000}],
  "mailboxSettings": {"workspaceId": "w1", "reconnect": [{"id": "b", "email": "team@example.com"}]},
  "checkedAt": 5
})";

class LauncherMail : public ::testing::Test {
protected:
    LauncherMail() {
        // Exported before the application is built, so the service's settings are already in the
        // environment when it starts.
        service_.export_environment();
        service_.on("GET", kRecent, FakeReply::json(200, kSummary));
        service_.on("POST", kSearch, FakeReply::json(200, kSummary));
        testing::TestAppOptions options;
        // The fixture keeps a shared pointer, so a test can change what the keyring answers after
        // the application has started.
        options.platform.keyring = keyring_;
        t_ = std::make_unique<TestApp>(std::move(options));
        t_->app().state<UtilityState>()->launcher_enabled.store(true);
        sign_in("__Host-kova_session=one");
    }

    // Passing no value signs out. The slot is locked for the write because one test calls this
    // from a second thread while a command is running.
    void sign_in(std::optional<std::string> cookie) {
        auto slot = t_->app().state<connection::SessionMemory>()->cookie().lock();
        **slot = std::move(cookie);
    }
    CommandOutcome mail(const Json& input, const std::string& window = "launcher") {
        return t_->call("launcher_mail", Json{{"input", input}}.dump(), window);
    }
    // Builds the input for the operations that need nothing but their name.
    static Json kind(const char* name) { return Json{{"kind", name}}; }
    static Json search(const std::string& account, const std::string& query) {
        return Json{{"kind", "search"}, {"accountId", account}, {"query", query}};
    }

    // Declared before t_, so the service is still there while the application shuts down.
    FakeWorkspaceService service_;
    std::shared_ptr<testing::KeyringDouble> keyring_ = std::make_shared<testing::KeyringDouble>();
    std::unique_ptr<TestApp> t_;
};

TEST_F(LauncherMail, RecentIsAnsweredWholeAndCachedOwnedOnly) {
    auto recent = mail(kind("recent"));
    ASSERT_TRUE(recent.ok()) << testing::error_text(recent);
    const Json& got = recent.json();
    EXPECT_EQ(got["mailboxes"].size(), 2u);
    EXPECT_FALSE(got["mailboxes"][0].contains("extra"));
    // The reply had no such field; the answer carries it as an explicit null.
    EXPECT_EQ(got["mailboxSettings"]["reconnect"][0]["linkedUserId"], nullptr);
    // The 5 sent by the service is replaced with the time of the check in milliseconds, which is
    // far larger.
    EXPECT_GT(got["checkedAt"].get<std::int64_t>(), 1'700'000'000'000);
    auto requests = service_.requests_to(kRecent);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].cookie, "__Host-kova_session=one");

    auto cached = mail(kind("cached"));
    ASSERT_TRUE(cached.ok());
    // Only mailbox a is owned, so the cache holds it and message m1, while b, m2 and the mailbox
    // settings are left out.
    EXPECT_EQ(cached.json()["mailboxes"].size(), 1u);
    EXPECT_EQ(cached.json()["messages"].size(), 1u);
    EXPECT_FALSE(cached.json().contains("mailboxSettings"));
    EXPECT_EQ(cached.json()["checkedAt"], got["checkedAt"]);
    EXPECT_EQ(service_.requests_to(kRecent).size(), 1u);  // cached never asks the service
}

TEST_F(LauncherMail, WarmAnswersNullAndFillsTheCache) {
    auto warm = mail(kind("warm"));
    ASSERT_TRUE(warm.ok()) << testing::error_text(warm);
    EXPECT_TRUE(warm.json().is_null());
    // The null from warm hides the data from the caller only; the fetched mail can be read from
    // the cache afterwards.
    EXPECT_FALSE(mail(kind("cached")).json().is_null());
}

TEST_F(LauncherMail, AnotherSessionDoesNotSeeTheCache) {
    ASSERT_TRUE(mail(kind("recent")).ok());
    sign_in("__Host-kova_session=two");
    auto cached = mail(kind("cached"));
    ASSERT_TRUE(cached.ok());
    // The cache still belongs to the first cookie, so the second session gets null instead of
    // someone else's mail.
    EXPECT_TRUE(cached.json().is_null());
}

TEST_F(LauncherMail, ASignInWhileTheServiceAnswersDropsTheAnswer) {
    auto slow = FakeReply::json(200, kSummary);
    // The delay keeps the request open long enough for the other thread to change the cookie
    // before the answer arrives.
    slow.head_delay = std::chrono::milliseconds(600);
    service_.on("GET", kRecent, slow);
    std::thread switcher([this] {
        // Waits until the service has received the request, so the change of session falls after
        // the old cookie was sent and not before.
        service_.wait_for_requests(kRecent, 1, std::chrono::seconds(5));
        sign_in("__Host-kova_session=two");
    });
    auto recent = mail(kind("recent"));
    // Joined before the checks: the cookie change is then complete, and a thread still joinable
    // when destroyed would end the program.
    switcher.join();
    EXPECT_EQ(recent.error().value, (Json{{"kind", "access"}, {"message", "Your Kova session changed."}}));
    EXPECT_TRUE(mail(kind("cached")).json().is_null());
}

TEST_F(LauncherMail, SearchSendsTheTrimmedQueryAndIsNotCached) {
    ASSERT_TRUE(mail(kind("recent")).ok());
    // A mailbox unlike the one in the cache, so the last check can tell which answer was kept.
    const std::string other = R"({"mailboxes":[{"id":"z","email":"z@example.com","owned":true}],"messages":[]})";
    service_.on("POST", kSearch, FakeReply::json(200, other));
    auto found = mail(search("a", "  from:bo \t"));
    ASSERT_TRUE(found.ok()) << testing::error_text(found);
    EXPECT_EQ(found.json()["mailboxes"][0]["id"], "z");
    auto sent = service_.requests_to(kSearch);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(Json::parse(sent[0].body), (Json{{"accountId", "a"}, {"query", "from:bo"}}));
    // Still mailbox a: the search result z did not replace the recent mail.
    EXPECT_EQ(mail(kind("cached")).json()["mailboxes"][0]["id"], "a");
}

TEST_F(LauncherMail, SearchesFailingTheLocalChecksSendNothing) {
    // Four bytes in UTF-8 but two units in UTF-16, which is what makes the length rule visible
    // below.
    const std::string smile = "\xF0\x9F\x98\x80";
    std::string two_hundred_smiles;
    for (int i = 0; i < 200; ++i) two_hundred_smiles += smile;
    std::string four_hundred_wide;
    // Two bytes each, so this query is 800 bytes long and still within the limit of 400.
    for (int i = 0; i < 400; ++i) four_hundred_wide += "\xC3\xA9";
    struct Case {
        const char* name;
        std::string account;
        std::string query;
        bool sent;
    };
    // Length is counted in UTF-16 units: 200 characters of two units plus one more make 401, which
    // is over 400. It is checked before trimming, so 400 characters with a space on each side
    // count as 402 and are refused, and a trailing line break is refused although trimming would
    // remove it. The account id is measured in bytes, up to 256. The NUL case passes its length,
    // since the string would otherwise end at the NUL.
    const Case cases[] = {
        {"only spaces", "a", "   ", false},
        {"400 two-byte characters", "a", four_hundred_wide, true},
        {"401 characters", "a", std::string(401, 'q'), false},
        {"200 characters outside the BMP and one more", "a", two_hundred_smiles + "x", false},
        {"400 characters and surrounding spaces", "a", " " + std::string(400, 'q') + " ", false},
        {"an inner line break", "a", "one\ntwo", false},
        {"a trailing line break", "a", "one\n", false},
        {"a carriage return", "a", "one\rtwo", false},
        {"a NUL", "a", std::string("one\0two", 7), false},
        {"an empty account id", "", "hello", false},
        {"a 257-byte account id", std::string(257, 'a'), "hello", false},
        {"a 256-byte account id", std::string(256, 'a'), "hello", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared in each round, so the count below belongs to this case alone.
        service_.clear_requests();
        auto outcome = mail(search(c.account, c.query));
        EXPECT_EQ(service_.requests_to(kSearch).size(), c.sent ? 1u : 0u);
        // Every local refusal gives the same error, whatever the reason, including a bad account
        // id.
        if (!c.sent) EXPECT_EQ(outcome.error().value, (Json{{"kind", "query"}, {"message", "Enter a shorter Gmail search."}}));
    }
}

TEST_F(LauncherMail, ServiceAnswersBecomeTypedErrors) {
    struct Case {
        int status;
        std::string body;
        Json error;
        bool cache_kept;
    };
    // Answers about access (401, 403 and 404) also empty the cache, because the mail may no longer
    // be shown. A rejected query, a server error or an unreadable body says nothing about access,
    // so the cached mail stays. The reply with mailboxes but no messages counts as unreadable.
    const Case cases[] = {
        {401, "{}", Json{{"kind", "expired"}, {"message", "Sign in to Kova again to search mail."}}, false},
        {403, "{}", Json{{"kind", "access"}, {"message", "Mailbox access changed. Refresh your connected mailboxes."}}, false},
        {404, "{}", Json{{"kind", "access"}, {"message", "Mailbox access changed. Refresh your connected mailboxes."}}, false},
        {400, "{}", Json{{"kind", "query"}, {"message", "Enter a Gmail search of up to 400 characters."}}, true},
        {500, "{}", Json{{"kind", "unavailable"}, {"message", "Mail search is temporarily unavailable."}}, true},
        {200, R"({"mailboxes":[]})", Json{{"kind", "unavailable"}, {"message", "Could not read the mail response."}}, true},
        {200, "not json", Json{{"kind", "unavailable"}, {"message", "Could not read the mail response."}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        // Each round first fills the cache from a good reply and then swaps in the failing one, so
        // the state of the cache at the end is due to this failure.
        service_.on("GET", kRecent, FakeReply::json(200, kSummary));
        ASSERT_TRUE(mail(kind("recent")).ok());
        service_.on("GET", kRecent, FakeReply::json(c.status, c.body));
        auto outcome = mail(kind("recent"));
        ASSERT_FALSE(outcome.ok());
        EXPECT_EQ(outcome.error().value, c.error);
        EXPECT_EQ(mail(kind("cached")).json().is_null(), !c.cache_kept);
    }
}

TEST_F(LauncherMail, GateAndSession) {
    const Json launcher_only{{"kind", "access"}, {"message", "Open Mail in the enabled launcher."}};
    // The label is checked even for cached, which would send nothing.
    EXPECT_EQ(mail(kind("cached"), "main").error().value, launcher_only);
    EXPECT_TRUE(mail(kind("cached"), "chat").ok());
    t_->app().state<UtilityState>()->launcher_enabled.store(false);
    // With the launcher off, the right label is refused with the same error as the wrong one.
    EXPECT_EQ(mail(kind("cached")).error().value, launcher_only);
    t_->app().state<UtilityState>()->launcher_enabled.store(true);
    sign_in(std::nullopt);
    // With no cookie in memory and nothing in the keyring, the session is missing; a locked
    // keyring is reported as a different kind, so the user is told to unlock instead of to sign
    // in.
    EXPECT_EQ(mail(kind("recent")).error().value,
              (Json{{"kind", "missing"}, {"message", "Sign in to Kova to search your mail."}}));
    keyring_->quiet = native::KeyringLocked{};
    EXPECT_EQ(mail(kind("cached")).error().value,
              (Json{{"kind", "locked"}, {"message", "Unlock your saved Kova session to search mail."}}));
    // Up to here each call either failed or was answered from memory, so the service has seen no
    // request.
    EXPECT_TRUE(service_.requests_to(kRecent).empty());
    // A saved session is read quietly and used.
    keyring_->quiet = std::string("__Host-kova_session=saved");
    ASSERT_TRUE(mail(kind("recent")).ok());
    EXPECT_EQ(service_.requests_to(kRecent).at(0).cookie, "__Host-kova_session=saved");
}

TEST_F(LauncherMail, OperationsOutsideTheFourAreRefusedByTheGate) {
    // The kind is case-sensitive, a search needs its accountId, and an empty input names no
    // operation.
    for (const char* input : {R"({"kind":"Recent"})", R"({"kind":"search","query":"x"})", R"({})"}) {
        SCOPED_TRACE(input);
        auto outcome = t_->call("launcher_mail", std::string(R"({"input":)") + input + "}", "launcher");
        ASSERT_FALSE(outcome.ok());
        // A refusal at this stage is a plain string, not the object with kind and message that the
        // mail command itself returns.
        EXPECT_TRUE(outcome.error().value.is_string());
    }
}

TEST_F(LauncherMail, SettingsOpenTheMailboxesPage) {
    // The cast relies on the test platform supplying a recording opener.
    auto* browser = static_cast<testing::RecordingBrowserOpener*>(t_->app().platform().browser.get());
    auto opened = t_->call("launcher_mail_settings", R"({"workspaceId":"w 1","mailbox":null,"linked":false})", "launcher");
    ASSERT_TRUE(opened.ok()) << testing::error_text(opened);
    ASSERT_TRUE(t_->call("launcher_mail_settings", R"({"workspaceId":"w1","mailbox":"u&2","linked":true})", "chat").ok());
    ASSERT_EQ(browser->opened().size(), 2u);
    // The workspace id is encoded as a query value, so the space becomes a plus sign. With a null
    // mailbox, the word settings is used in its place.
    EXPECT_EQ(browser->opened()[0], service_.origin() + "/app?workspace=w+1&screen=mail&mailbox=settings");
    // The linked flag selects the other screen, and the ampersand in the mailbox is escaped; left
    // as it is, it would start a new parameter.
    EXPECT_EQ(browser->opened()[1], service_.origin() + "/app?workspace=w1&screen=linked-mail&mailbox=u%262");
    EXPECT_EQ(testing::error_text(t_->call("launcher_mail_settings", R"({"workspaceId":"w1","mailbox":null,"linked":false})", "main")),
              "Open Mail in the enabled launcher.");
    // An opener that reports failure turns into an error for the caller, not a silent success.
    browser->answer = false;
    EXPECT_EQ(testing::error_text(t_->call("launcher_mail_settings", R"({"workspaceId":"w1","mailbox":null,"linked":false})", "launcher")),
              "Could not open Mailboxes.");
}

}  // namespace
}  // namespace kova_desktop::utility::mail
