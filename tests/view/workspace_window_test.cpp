// The workspace window's policies without a window system: which addresses
// stay in the window, which go to the opener, when the page falls back to
// sign-in, and what the page's loads tell the launch start-up.

#include <gtest/gtest.h>

#include "fakes/keyring/keyring_double.hpp"
#include "fakes/mail_desktop/recording_mail_desktop.hpp"
#include "fakes/opener/recording_opener.hpp"
#include "main/presentation.hpp"
#include "main/workspace_startup.hpp"
#include "support/test_app.hpp"
#include "view/title_bar_script.hpp"
#include "view/workspace_window.hpp"

namespace kova_desktop::view {
namespace {

using namespace std::chrono_literals;

class WorkspacePolicy : public ::testing::Test {
protected:
    void SetUp() override { setenv("KOVA_TEST_SERVICE_ORIGIN", "https://work.example", 1); }
    void TearDown() override { unsetenv("KOVA_TEST_SERVICE_ORIGIN"); }

    testing::RecordingOpener& opener() {
        // The cast is unchecked and relies on TestApp installing the recording opener. The badge
        // cast below depends on its recording double in the same way.
        return static_cast<testing::RecordingOpener&>(*test.app().platform().opener);
    }
    // This is a running total for the whole test, so callers take it before an action and compare
    // the difference.
    std::size_t connects() { return test.events().named("desktop-connect").size(); }
    // Each clearing of the mail bridge takes the badge down.
    std::size_t bridge_clears() {
        return static_cast<testing::RecordingBadge&>(*test.app().platform().badge).counts.size();
    }

    // The fallback forgets the saved session: a keyring of the test's own.
    static testing::TestAppOptions options() {
        // Static, because it runs in the initializer of test while the fixture is still being
        // built. Each call makes a new keyring, so forgetting a session in one test cannot affect
        // another.
        testing::TestAppOptions options;
        options.platform.keyring = std::make_shared<testing::KeyringDouble>();
        return options;
    }
    testing::TestApp test{options()};
};

// Three outcomes are told apart: the page loads in the window, the address goes to the opener, or
// neither happens. The host must match in full: work.example.evil.com begins like the service
// origin but goes outside, as does plain http on the right host. An explicit :443 is the https
// default port and still counts as the same origin.
TEST_F(WorkspacePolicy, ServicePagesStayOutsideAddressesGoToTheOpenerAndOthersAreRefused) {
    struct Case {
        const char* url;
        bool loads;
        bool opened;
    } cases[] = {
        {"https://work.example/app", true, false},
        {"https://work.example/login/", true, false},
        {"https://work.example/Login", true, false},
        {"https://work.example:443/app?x=1#y", true, false},
        {"https://work.example.evil.com/app", false, true},
        {"http://work.example/app", false, true},
        {"https://example.com/page", false, true},
        {"mailto:someone@example.com", false, true},
        {"file:///etc/passwd", false, false},
        {"about:blank", false, false},
        {"javascript:alert(1)", false, false},
    };
    for (const auto& c : cases) {
        // The opener keeps every address across the rows, so only the growth in its list belongs
        // to this row.
        auto before = opener().opened().size();
        EXPECT_EQ(on_workspace_navigation(test.app(), c.url), c.loads) << c.url;
        EXPECT_EQ(opener().opened().size() - before, c.opened ? 1u : 0u) << c.url;
    }
    // No row may start the connect flow, which also fixes that /login/ and /Login are ordinary
    // pages; the exact path /login is covered by the next test.
    EXPECT_EQ(connects(), 0u);
    // A new-window request never opens a window; outside links still go out.
    open_external_link(test.app(), "https://work.example/app/next");
    open_external_link(test.app(), "https://example.com/popup");
    // Being refused, this address must add nothing, which leaves the popup as the last opened
    // entry.
    open_external_link(test.app(), "file:///tmp/x");
    EXPECT_EQ(opener().opened().back(), "https://example.com/popup");
}

TEST_F(WorkspacePolicy, TheSignInPageStartsTheConnectFlowUnlessTheLaunchStartUpDecides) {
    // A query after /login does not change the match, and the Google sign-in host is treated as
    // sign-in too instead of being sent to the opener. Each address is refused, emits one connect
    // event and clears the bridge once.
    for (const char* url : {"https://work.example/login", "https://work.example/login?next=/app",
                            "https://accounts.google.com/o/oauth2/auth"}) {
        auto before = connects();
        auto cleared = bridge_clears();
        EXPECT_FALSE(on_workspace_navigation(test.app(), url)) << url;
        EXPECT_EQ(connects(), before + 1) << url;
        EXPECT_EQ(bridge_clears(), cleared + 1) << url;
    }
    EXPECT_TRUE(opener().opened().empty());

    // While the launch start-up waits, the page only answers it.
    auto& startup = *test.app().state<WorkspaceStartup>();
    // From here the start-up is waiting, so a sign-in navigation becomes its answer and no longer
    // triggers the connect flow.
    auto answer = startup.begin();
    auto before = connects();
    auto cleared = bridge_clears();
    EXPECT_FALSE(on_workspace_navigation(test.app(), "https://work.example/login"));
    // The repeat checks that a second sign-in navigation, coming after the first, still starts no
    // connect flow and clears no bridge.
    EXPECT_FALSE(on_workspace_navigation(test.app(), "https://work.example/login"));
    EXPECT_EQ(connects(), before);
    EXPECT_EQ(bridge_clears(), cleared);
    // True means the page ended up at sign-in. The next test expects false for a signed-in page,
    // and a failed load gives no value at all.
    EXPECT_EQ(answer.wait_for(1s), std::optional<bool>(true));
}

TEST_F(WorkspacePolicy, ASignedInPageAnswersTheStartUpAndOnlyItsFinishedLoadCounts) {
    auto& startup = *test.app().state<WorkspaceStartup>();
    auto answer = startup.begin();
    // Each of these four loads misses one condition: the first has only started, the second is an
    // API path, the third is the sign-in page and the last is on another origin. The start-up must
    // still be waiting after all of them.
    on_workspace_page_load(test.app(), "https://work.example/app", PageLoad::started);
    on_workspace_page_load(test.app(), "https://work.example/api/auth/desktop/resume", PageLoad::finished);
    on_workspace_page_load(test.app(), "https://work.example/login", PageLoad::finished);
    on_workspace_page_load(test.app(), "https://example.com/", PageLoad::finished);
    EXPECT_EQ(startup.phase(), StartupPhase::waiting);
    on_workspace_page_load(test.app(), "https://work.example/", PageLoad::finished);
    EXPECT_EQ(startup.phase(), StartupPhase::answered);
    EXPECT_EQ(answer.wait_for(1s), std::optional<bool>(false));
}

TEST_F(WorkspacePolicy, APageThatCannotLoadEndsTheStartUpWaitAndShowsItsReason) {
    auto& startup = *test.app().state<WorkspaceStartup>();
    auto answer = startup.begin();
    // The quotes and angle brackets in the address test how it is written into the error page.
    auto html = on_workspace_page_failed(test.app(), "https://work.example/app?a=\"<b>\"", PageFailure::not_found);
    EXPECT_EQ(answer.wait_for(1s), std::nullopt) << "closed unanswered, at once";
    // The phase is answered even though the waiter received no value, so the phase alone does not
    // tell whether the page gave an answer.
    EXPECT_EQ(startup.phase(), StartupPhase::answered) << "the start-up task still presents its outcome";
    EXPECT_NE(html.find(failure_sentence(PageFailure::not_found)), std::string::npos);
    EXPECT_NE(html.find("#18151d"), std::string::npos);
    // Without the escaping, the quote after a= would end the href early and the rest of the
    // address would be read as part of the page.
    EXPECT_NE(html.find("href=\"https://work.example/app?a=&quot;&lt;b&gt;&quot;\""), std::string::npos) << html;
    EXPECT_EQ(html.find("<b>"), std::string::npos);
}

TEST(AppPage, OnlyTheFrontEndsOwnPageOnItsOwnOrigin) {
    struct Case {
        const char* url;
        bool own;
    } cases[] = {
        {"kova://localhost/", true},
        {"kova://localhost/index.html?surface=screenshot", true},
        {"kova://localhost/index.html#x", true},
        {"http://kova.localhost/index.html", true},
        {"https://kova.localhost/", true},
        {"KOVA://LOCALHOST/index.html", true},
        {"kova://localhost/other.html", false},
        {"kova://localhost/index.htm", false},
        {"kova://evil/index.html", false},
        {"https://localhost/index.html", false},
        {"http://kova.localhost.evil.com/index.html", false},
        {"kova-widget://localhost/index.html", false},
        {"about:blank", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_app_page(c.url, "kova"), c.own) << c.url;
}

// The last dotted part is replaced: com.kova.native keeps com.kova and gains workspace.chrome. A
// name without a dot is kept whole.
TEST(TitleBar, ItsScriptWorldIsNamedAfterTheMakersPrefix) {
    EXPECT_EQ(title_bar_world("com.kova.native"), "com.kova.workspace.chrome");
    EXPECT_EQ(title_bar_world("single"), "single.workspace.chrome");
}

// The quote inside the origin must come out with a backslash, or it would end the script's string
// early; the closing tag text passes through unchanged.
TEST(LinkScript, CarriesTheServiceOriginAsAQuotedLiteral) {
    auto script = workspace_link_script("https://work.example\"</script>");
    EXPECT_NE(script.find(R"(const serviceOrigin = "https://work.example\"</script>";)"), std::string::npos);
}

}  // namespace
}  // namespace kova_desktop::view
