// The calendar commands through the real gate: workspace calendars over
// HTTPS on loopback to the fake service's calendar API, and the local
// calendars of the fixture through the launcher's commands.

#include <gtest/gtest.h>

#include <cstdlib>

#include "calendar_fixture.hpp"
#include "connection/session_memory.hpp"
#include "connection/workspace_session.hpp"
#include "fakes/workspace_service/fake_calendar.hpp"
#include "support/test_app.hpp"
#include "utility/utility_state.hpp"

namespace kova_desktop {
namespace {

using Json = nlohmann::json;
using testing::FakeCalendar;
using testing::FakeReply;
using testing::error_text;

// The org in this path must match the one given to calendar_, or the fake calendar would not be
// the one addressed.
constexpr const char* kBase = "/api/orgs/org-1/calendar";

// Signed-in launcher against a fake service. service_ comes before calendar_, which is built on
// it, and t_ comes last, so the app is destroyed before the fakes and the fixture it talks to.
class CalendarCommands : public ::testing::Test {
protected:
    CalendarCommands() {
        // The constructor body runs after all members are built, so these environment variables
        // are in place before the first command but not yet while t_ is being constructed.
        service_.export_environment();
        ::setenv("XDG_DATA_HOME", fixture_.data().c_str(), 1);
        t_.app().state<utility::UtilityState>()->launcher_enabled.store(true);
        sign_in("__Host-kova_session=one");
    }

    // Replaces the session cookie directly in the app's memory; std::nullopt signs out. The lock
    // ends with the function, so a following command can take it.
    void sign_in(std::optional<std::string> cookie) {
        auto slot = t_.app().state<connection::SessionMemory>()->cookie().lock();
        **slot = std::move(cookie);
    }
    CommandOutcome call(const std::string& command, const Json& args, const std::string& window = "launcher") {
        return t_.call(command, args.dump(), window);
    }
    // The cast is unchecked: it relies on TestApp installing a RecordingBrowserOpener. The list
    // grows over the whole test, in the order the pages were opened.
    std::vector<std::string> opened() {
        return static_cast<testing::RecordingBrowserOpener&>(*t_.app().platform().browser).opened();
    }

    testing::FakeWorkspaceService service_;
    FakeCalendar calendar_{service_, "org-1"};
    testing::CalendarFixture fixture_;
    testing::TestApp t_;
};

// Two conditions are tested apart: first a wrong window while the launcher is enabled, then the
// launcher window while the setting is off. Both give the same sentence.
TEST_F(CalendarCommands, OnlyTheEnabledLauncherMayCall) {
    const Json feed{{"org", "org-1"}, {"range", {{"start", "a"}, {"end", "b"}, {"timeZone", "c"}}}};
    EXPECT_EQ(error_text(call("launcher_calendar", feed, "main")), "Open Calendar in the enabled launcher.");
    EXPECT_EQ(error_text(call("launcher_mac_calendar", Json{{"requestAccess", false}, {"choices", Json::object()}}, "chat")),
              "Open Calendar in the enabled launcher.");
    t_.app().state<utility::UtilityState>()->launcher_enabled.store(false);
    EXPECT_EQ(error_text(call("launcher_calendar_travel",
                              Json{{"origin", "a"}, {"destination", "b"}, {"arriveBy", 1}, {"mode", "walking"}})),
              "Open Calendar in the enabled launcher.");
}

TEST_F(CalendarCommands, TheFeedWindowIsFormEncodedIntoTheQuery) {
    // The window is given here as an array in the order start, end, timeZone; other tests pass an
    // object with those keys. Both forms are accepted.
    auto answer = call("launcher_calendar",
                       Json{{"org", "org-1"},
                            {"range", Json::array({"2024-01-01T00:00:00.000Z", "2024-01-04T00:00:00.000Z", "Europe/Berlin"})}});
    ASSERT_TRUE(answer.ok()) << error_text(answer);
    EXPECT_EQ(answer.json()["status"], "connected");
    auto requests = service_.requests_to(kBase);
    ASSERT_EQ(requests.size(), 1u);
    // Form encoding turns ":" into %3A and "/" into %2F, while "-" and "." stay as they are.
    EXPECT_EQ(requests[0].target, std::string(kBase) +
                                      "?start=2024-01-01T00%3A00%3A00.000Z&end=2024-01-04T00%3A00%3A00.000Z&timeZone=Europe%2FBerlin");
    EXPECT_EQ(requests[0].cookie, "__Host-kova_session=one");
    // timeZone is left out here, and the call fails instead of sending a partial window.
    EXPECT_FALSE(call("launcher_calendar", Json{{"org", "org-1"}, {"range", {{"start", "a"}, {"end", "b"}}}}).ok())
        << "all three window keys are required";
}

TEST_F(CalendarCommands, WorkspaceIdentifiersAreChecked) {
    // The length limit is tested on both sides, 128 and 129 characters. The other refused
    // identifiers are empty, contain a dot, or hold a letter outside ASCII, written as its two
    // UTF-8 bytes.
    const struct {
        std::string org;
        bool ok;
    } cases[] = {{std::string(128, 'a'), true}, {std::string(129, 'a'), false}, {"", false}, {"a.b", false}, {"\xC3\xA9", false}};
    for (const auto& c : cases) {
        auto answer = call("launcher_calendar_disconnect", Json{{"org", c.org}});
        // The long identifier only has to get past the check. The fake calendar is set up for
        // org-1, so the row does not demand success, just any outcome other than the refusal
        // sentence.
        if (c.ok) EXPECT_FALSE(error_text(answer) == "Choose a workspace to open Calendar.") << c.org;
        else EXPECT_EQ(error_text(answer), "Choose a workspace to open Calendar.") << c.org;
    }
    // The account identifier has its own check and sentence. A slash in it would otherwise add a
    // segment to the request path.
    EXPECT_EQ(error_text(call("launcher_calendar_editing", Json{{"org", "org-1"}, {"account", "a/b"}, {"enabled", true}})),
              "Choose a verified calendar account.");
}

// The session is checked ahead of the other arguments: the first row names a workspace with a
// space in it and still gets the sign-in sentence.
TEST_F(CalendarCommands, WithoutASessionEveryWorkspaceCommandSaysSo) {
    sign_in(std::nullopt);
    const std::pair<std::string, Json> calls[] = {
        {"launcher_calendar", Json{{"org", "bad org"}, {"range", {{"start", "a"}, {"end", "b"}, {"timeZone", "c"}}}}},
        {"launcher_calendar_connect", Json{{"org", "org-1"}, {"account", "a"}, {"all", true}}},
        {"launcher_calendar_disconnect", Json{{"org", "org-1"}}},
        {"launcher_calendar_editing", Json{{"org", "org-1"}, {"account", "a"}, {"enabled", true}}},
        {"launcher_calendar_visibility", Json{{"org", "org-1"}, {"update", Json::object()}}},
        {"launcher_calendar_manage_accounts", Json::object()},
    };
    for (const auto& [command, args] : calls)
        EXPECT_EQ(error_text(call(command, args)), connection::kSignInNeeded) << command;
    // The refusal happens inside the app, so nothing may have reached the service.
    EXPECT_TRUE(service_.requests().empty());
}

TEST_F(CalendarCommands, ConnectChoosesItsRequestAndOpensOnlyGoogleConsent) {
    // The optional arguments select the endpoint: none means a plain connect, all means every
    // account, account means that one, and contacts narrows an account to its contacts. account
    // with all is contradictory, and contacts needs an account, so all with contacts is refused
    // too.
    const struct {
        Json args;
        std::string path;  // empty: refused before sending
        std::string sentence;
    } cases[] = {
        {Json{{"org", "org-1"}}, std::string(kBase) + "/connect", ""},
        {Json{{"org", "org-1"}, {"all", true}}, std::string(kBase) + "/accounts/connect-all", ""},
        {Json{{"org", "org-1"}, {"account", "acct-1"}}, std::string(kBase) + "/accounts/acct-1/connect", ""},
        {Json{{"org", "org-1"}, {"account", "acct-1"}, {"contacts", true}}, std::string(kBase) + "/accounts/acct-1/contacts/connect", ""},
        {Json{{"org", "org-1"}, {"account", "acct-1"}, {"all", true}}, "", "Choose one account or all accounts."},
        {Json{{"org", "org-1"}, {"contacts", true}}, "", "Select a Google account."},
        {Json{{"org", "org-1"}, {"all", true}, {"contacts", true}}, "", "Select a Google account."},
    };
    for (const auto& c : cases) {
        // Cleared for each row, so the count of one and the index 0 below refer to this row's
        // request alone.
        service_.clear_requests();
        auto answer = call("launcher_calendar_connect", c.args);
        if (c.path.empty()) {
            EXPECT_EQ(error_text(answer), c.sentence) << c.args.dump();
            EXPECT_TRUE(service_.requests().empty());
            continue;
        }
        ASSERT_TRUE(answer.ok()) << c.args.dump() << error_text(answer);
        ASSERT_EQ(service_.requests().size(), 1u);
        EXPECT_EQ(service_.requests()[0].method, "POST");
        EXPECT_EQ(service_.requests()[0].path, c.path);
    }
    // Four rows are accepted and each opens one consent page; the three refused rows open none.
    // The first entry belongs to the plain connect, whose address carries no state and is accepted
    // all the same.
    ASSERT_EQ(opened().size(), 4u);
    EXPECT_EQ(opened()[0], std::string(FakeCalendar::kConsentBase)) << "plain connect needs no state";
}

TEST_F(CalendarCommands, ConsentAddressesOutsideGooglesAuthorizationPageAreRefused) {
    // Each refused address departs from the accepted form in one part: scheme, host, user name
    // before the host, trailing slash, missing state, or a state without the "calendar-accounts."
    // prefix. An explicit port 443 is the HTTPS default and is accepted.
    const struct {
        std::string url;
        bool ok;
    } cases[] = {
        {"https://accounts.google.com:443/o/oauth2/v2/auth?state=calendar-accounts.x", true},
        {"http://accounts.google.com/o/oauth2/v2/auth?state=calendar-accounts.x", false},
        {"https://accounts.example.com/o/oauth2/v2/auth?state=calendar-accounts.x", false},
        {"https://me@accounts.google.com/o/oauth2/v2/auth?state=calendar-accounts.x", false},
        {"https://accounts.google.com/o/oauth2/v2/auth/?state=calendar-accounts.x", false},
        {"https://accounts.google.com/o/oauth2/v2/auth?client_id=1", false},
        {"https://accounts.google.com/o/oauth2/v2/auth?state=calendar.x", false},
    };
    for (const auto& c : cases) {
        // Scripts the service's answer anew for each row, so the address under test arrives the
        // way a real consent address would.
        service_.on("POST", std::string(kBase) + "/accounts/connect-all", FakeReply::json(200, Json{{"url", c.url}}.dump()));
        auto answer = call("launcher_calendar_connect", Json{{"org", "org-1"}, {"all", true}});
        if (c.ok) EXPECT_TRUE(answer.ok()) << c.url << error_text(answer);
        else EXPECT_EQ(error_text(answer), "Google Calendar consent is unavailable.") << c.url;
    }
    // An address that is a number instead of a string gets the same sentence as a foreign one.
    service_.on("POST", std::string(kBase) + "/accounts/connect-all", FakeReply::json(200, R"({"url": 5})"));
    EXPECT_EQ(error_text(call("launcher_calendar_connect", Json{{"org", "org-1"}, {"all", true}})),
              "Google Calendar consent is unavailable.");
    // Counted over the whole test: just the one accepted address reached the browser, and it was
    // opened without its redundant ":443".
    ASSERT_EQ(opened().size(), 1u);
    EXPECT_EQ(opened()[0], "https://accounts.google.com/o/oauth2/v2/auth?state=calendar-accounts.x");
}

// The steps build on each other: the account is edited and sources are hidden while the calendar
// is connected, then one account is disconnected, then the whole calendar. The state is read from
// the fake itself, which shows that the change arrived and was not just acknowledged.
TEST_F(CalendarCommands, AccountChangesReachTheServiceAndItsRefusalsComeBack) {
    EXPECT_TRUE(call("launcher_calendar_editing", Json{{"org", "org-1"}, {"account", "acct-1"}, {"enabled", true}}).ok());
    EXPECT_TRUE(calendar_.editing("acct-1"));
    // changes is a list of objects, hence the extra pair of braces. The service's reply is handed
    // back to the caller, including its revision.
    auto shown = call("launcher_calendar_visibility",
                      Json{{"org", "org-1"},
                           {"update", {{"ownerId", "owner-1"}, {"provider", "google"}, {"changes", {{{"sourceId", "team@example.com"}, {"visible", false}}}}}}});
    ASSERT_TRUE(shown.ok()) << error_text(shown);
    EXPECT_EQ(shown.json()["revision"], 2);
    EXPECT_EQ(calendar_.hidden(), std::set<std::string>{"team@example.com"});
    // With an account, the disconnect leaves the workspace calendar connected; the same command
    // without one ends the whole connection.
    EXPECT_TRUE(call("launcher_calendar_disconnect", Json{{"org", "org-1"}, {"account", "acct-1"}}).ok());
    EXPECT_TRUE(calendar_.connected());
    EXPECT_TRUE(call("launcher_calendar_disconnect", Json{{"org", "org-1"}}).ok());
    EXPECT_FALSE(calendar_.connected()) << "DELETE on the calendar path itself";

    // From here the scripted reply stands in for the fake calendar's feed. An error reply with a
    // JSON "error" text is shown to the user word for word.
    service_.on("GET", kBase, FakeReply::json(403, R"({"error": "Forbidden"})"));
    EXPECT_EQ(error_text(call("launcher_calendar", Json{{"org", "org-1"}, {"range", {{"start", "a"}, {"end", "b"}, {"timeZone", "c"}}}})),
              "Forbidden");
    // A body that is not JSON offers no sentence to relay, so the user sees a general one and the
    // raw text "oops" stays hidden.
    service_.on("GET", kBase, FakeReply::text(500, "oops"));
    EXPECT_EQ(error_text(call("launcher_calendar", Json{{"org", "org-1"}, {"range", {{"start", "a"}, {"end", "b"}, {"timeZone", "c"}}}})),
              "Invalid Kova response");

    // Account management happens in the browser: the command opens the settings page at the
    // service's own origin. back() picks the latest page.
    EXPECT_TRUE(call("launcher_calendar_manage_accounts", Json::object()).ok());
    EXPECT_EQ(opened().back(), service_.origin() + "/app?settings=Profile");
}

TEST_F(CalendarCommands, WorkspaceEventDetailsAndChangesAreRelayed) {
    calendar_.set_events(Json::array({Json{{"id", "ev-1"}, {"title", "Planning"}, {"end", "2024-10-28T10:00:00.000Z"}}}));
    const Json target{{"provider", "google"}, {"eventId", "ev-1"}};
    auto details = call("launcher_calendar_details", Json{{"org", "org-1"}, {"target", target}});
    ASSERT_TRUE(details.ok()) << error_text(details);
    EXPECT_EQ(details.json()["title"], "Planning");
    // The body is the target alone, byte for byte. The workspace is named in the path and is not
    // repeated in the body.
    EXPECT_EQ(service_.requests_to(std::string(kBase) + "/events/details").at(0).body, target.dump());
    // A google target needs a workspace. The next call leaves the workspace out as well but gets
    // the provider sentence, so the provider is judged first.
    EXPECT_EQ(error_text(call("launcher_calendar_details", Json{{"target", target}})), "Choose a workspace to open Calendar.");
    EXPECT_EQ(error_text(call("launcher_calendar_details", Json{{"target", {{"provider", "exchange"}}}})), "Unknown calendar provider.");

    // Workspace changes do not depend on this machine's editing switch.
    EXPECT_EQ(call("launcher_mac_calendar_editing", Json{{"enabled", false}}).json(), false);
    const Json input{{"action", "delete"}, {"target", target}};
    auto changed = call("launcher_calendar_mutate", Json{{"org", "org-1"}, {"input", input}});
    ASSERT_TRUE(changed.ok()) << error_text(changed);
    EXPECT_EQ(changed.json(), (Json{{"ok", true}}));
    // A target that is not an object has no provider to read and is answered like an unknown one.
    EXPECT_EQ(error_text(call("launcher_calendar_mutate", Json{{"input", Json{{"target", 1}}}})), "Unknown calendar provider.");
}

TEST_F(CalendarCommands, LocalCalendarsThroughTheLauncher) {
    auto feed = call("launcher_mac_calendar", Json{{"requestAccess", true}, {"choices", Json::object()}});
    ASSERT_TRUE(feed.ok()) << error_text(feed);
    EXPECT_EQ(feed.json()["permission"], "granted");
    EXPECT_EQ(feed.json()["calendars"].size(), 2u);

    // Without a value the command reports the switch instead of setting it, and nothing has been
    // stored yet. An explicit null two lines further down also leaves the switch on.
    EXPECT_EQ(call("launcher_mac_calendar_editing", Json::object()).json(), true) << "on until switched off";
    EXPECT_EQ(call("launcher_mac_calendar_editing", Json{{"enabled", true}}).json(), true);
    EXPECT_EQ(call("launcher_mac_calendar_editing", Json{{"enabled", nullptr}}).json(), true);

    // The occurrence is the start of one instance of the event, given in UTC; calendar, account
    // and event identifiers name the rest.
    const Json target{{"provider", "mac"}, {"calendarId", "mac:work"}, {"accountId", "this-mac"},
                      {"eventId", "review"}, {"occurrence", "2024-10-28T13:00:00.000Z"}};
    // The choices switch this calendar on explicitly. The later details call leaves them out and
    // still finds the event.
    auto details = call("launcher_calendar_details", Json{{"target", target}, {"choices", {{"mac:work", true}}}});
    ASSERT_TRUE(details.ok()) << error_text(details);
    EXPECT_EQ(details.json()["title"], "Budget review");

    EXPECT_EQ(call("launcher_mac_calendar_editing", Json{{"enabled", false}}).json(), false);
    // Taken just before the refused delete, so the comparison afterwards shows that the fixture's
    // calendar data was not touched.
    const auto before = fixture_.snapshot();
    EXPECT_EQ(error_text(call("launcher_calendar_mutate", Json{{"input", {{"action", "delete"}, {"target", target}}}})),
              "Editing is off or calendar access has changed on this Mac.");
    EXPECT_EQ(fixture_.snapshot(), before);
    // Turning editing off blocks changes, not reading.
    EXPECT_TRUE(call("launcher_calendar_details", Json{{"target", target}}).ok()) << "details still work";

    // On this platform the settings command opens a folder, the root of the fixture's calendars.
    EXPECT_TRUE(call("launcher_mac_calendar_settings", Json::object()).ok());
    EXPECT_EQ(static_cast<testing::RecordingOpener&>(*t_.app().platform().opener).opened().back(), fixture_.root().string());
}

TEST_F(CalendarCommands, TravelChecksTheAddressesAndHasNoEstimate) {
    // arrive and mode are Json rather than typed values, so a test can pass a fraction or an
    // unknown mode through the real argument parsing.
    auto travel = [&](const std::string& origin, const std::string& destination, Json arrive = 1730000000000, Json mode = "walking") {
        return call("launcher_calendar_travel", Json{{"origin", origin}, {"destination", destination}, {"arriveBy", arrive}, {"mode", mode}});
    };
    // No route or search service is set in this fixture, so valid input gives null. A negative
    // arrival is valid input as well: the next line gets null and not an error.
    EXPECT_TRUE(travel("Main Street 1", "Station Road 2").json().is_null());
    EXPECT_TRUE(travel(std::string(4096, 'x'), "b", -5, "driving").json().is_null());
    EXPECT_EQ(error_text(travel("   ", "b")), "Invalid meeting location.");
    EXPECT_EQ(error_text(travel("a", "")), "Invalid meeting location.");
    // One character over the limit: 4096 is accepted above, 4097 is refused with the same sentence
    // as a blank or empty place.
    EXPECT_EQ(error_text(travel(std::string(4097, 'x'), "b")), "Invalid meeting location.");
    // The arrival must be a whole number and the mode one of the known ones. The wording is left
    // open; the calls just have to fail.
    EXPECT_FALSE(travel("a", "b", 1.5).ok());
    EXPECT_FALSE(travel("a", "b", 1, "cycling").ok());
}

}  // namespace
}  // namespace kova_desktop
