// Zoom steps, mail links, workspace search, and the launch start-up phases.

#include <gtest/gtest.h>

#include <optional>
#include <thread>

#include "main/presentation.hpp"
#include "main/shell_commands.hpp"
#include "main/window_events.hpp"
#include "main/workspace_startup.hpp"
#include "view/view_state.hpp"

namespace kova_desktop {
namespace {

// Checks the small rules behind the shell's commands by calling them directly: zoom steps, mail
// links, workspace addresses and the phases of a launch. Most are plain functions from input to
// answer and keep nothing between calls. The start-up object is the exception: its answers depend
// on the calls made before, so the order of the steps in that test matters. One of its waits is
// ended from a second thread.
TEST(ViewZoom, StepsAndBounds) {
    struct Case {
        const char* item;
        std::uint16_t from, to;
    } cases[] = {
        {"zoom_in", 195, 200},     {"zoom_in", 200, 200},   {"zoom_in_plus", 100, 110}, {"zoom_out", 55, 50},
        {"zoom_out", 50, 50},      {"zoom_out", 5, 50},     {"zoom_reset", 170, 100},   {"something", 130, 130},
    };
    // A step is 10 and the result is held between 50 and 200: 195 would become 205 and gives 200,
    // and 5 is raised to 50. An unknown item leaves the zoom as it was.
    for (const auto& c : cases) EXPECT_EQ(view::next_zoom(c.item, c.from), c.to) << c.item << " " << c.from;
    // Twice from 195 reaches the bound and stays there.
    EXPECT_EQ(view::next_zoom("zoom_in", view::next_zoom("zoom_in", 195)), 200);
}

TEST(MailLinks, MailtoInAnyCaseUpTo16KiB) {
    // The limit counts the whole link. "mailto:" takes 7 bytes, so 16384 - 7 letters fill it
    // exactly and one more is refused. A line break also disqualifies a link.
    struct Case {
        std::string url;
        std::optional<std::string> link;
    } cases[] = {
        {"mailto:a@example.com", "mailto:a@example.com"},
        {"mailto:", "mailto:"},
        {"MAILTO:a@example.com?Subject=Hi", "mailto:a@example.com?Subject=Hi"},  // only the scheme is lowered
        {"MailTo:a@example.com", "mailto:a@example.com"},
        {"mailto:a@example.com?subject=hello%20there", "mailto:a@example.com?subject=hello%20there"},
        {"https://example.com", std::nullopt},
        {"/home/user/file", std::nullopt},
        {"mailtox:a@example.com", std::nullopt},
        {"xmailto:a@example.com", std::nullopt},
        {" mailto:a@example.com", std::nullopt},
        {"mail to:a@example.com", std::nullopt},
        {":mailto", std::nullopt},
        {"mailto", std::nullopt},
        {"mailto:a@example.com\nbcc:x@example.com", std::nullopt},
        {"mailto:" + std::string(16384 - 7, 'a'), "mailto:" + std::string(16384 - 7, 'a')},
        {"MAILTO:" + std::string(16384 - 7, 'a'), "mailto:" + std::string(16384 - 7, 'a')},
        {"mailto:" + std::string(16384 - 6, 'a'), std::nullopt},
    };
    for (const auto& c : cases) {
        // The long rows hold 16 KiB of text, so the trace shows just the first 60 bytes.
        SCOPED_TRACE(c.url.substr(0, 60));
        EXPECT_EQ(mail_link_text(c.url), c.link);
    }
}

TEST(WorkspaceSearch, QueryIsTrimmedAndCutByCharacters) {
    EXPECT_EQ(clean_search_query("  \t\n "), "");
    // The ideographic space and the no-break space take several bytes in UTF-8, so trimming has to
    // work on characters, not on single bytes.
    EXPECT_EQ(clean_search_query("\u3000 find me \u00a0"), "find me");
    std::string long_query;
    for (int i = 0; i < 250; ++i) long_query += "\xc3\xa9";  // é, two bytes each
    // Of the 250 characters 200 are kept, at two bytes each.
    EXPECT_EQ(clean_search_query(long_query).size(), 400u);
}

TEST(WorkspaceSearch, AppPaths) {
    // "/app/guestbook" passes although "/app/guest" does not, so the exception covers a whole path
    // segment, not a prefix.
    for (const char* yes : {"/app", "/contacts", "/app/", "/app/mail", "/app/guestbook"}) EXPECT_TRUE(is_workspace_app_path(yes)) << yes;
    for (const char* no : {"/app/guest", "/app/guest/x", "/apps", "/contacts/1", "/", "/login"})
        EXPECT_FALSE(is_workspace_app_path(no)) << no;
}

TEST(WorkspaceSearch, ScriptAndAddressCarryTheQueryIntact) {
    // The query is written as an escaped string literal, so its quotes, backslash and line break
    // stay part of the text and do not end the statement.
    EXPECT_EQ(workspace_search_script("a \"quote\" \\ \n"),
              "window.__kovaWorkspaceSearch = \"a \\\"quote\\\" \\\\ \\n\"; "
              "window.dispatchEvent(new Event('kova:workspace-search'));");
    EXPECT_EQ(workspace_search_address("tea & cake"),
              workspace_service_origin() + "/api/auth/desktop/resume#kova-search=tea+%26+cake");
}

TEST(WorkspaceOrigin, ComparesSchemeHostAndPort) {
    std::string origin = workspace_service_origin();
    EXPECT_TRUE(is_workspace_origin(origin + "/app"));
    // Dropping the first 5 characters, "https", and putting "http" in front changes nothing but
    // the scheme.
    EXPECT_FALSE(is_workspace_origin("http" + origin.substr(5) + "/app"));
    EXPECT_FALSE(is_workspace_origin("about:blank"));
    // 443 is the default port for https, so it is left out of the origin, which is also lowered.
    EXPECT_EQ(address_parts("HTTPS://Example.COM:443/a/b?c#d").origin, "https://example.com");
    EXPECT_EQ(address_parts("https://example.com:8443/a/b?c#d").path, "/a/b");
    EXPECT_TRUE(is_sign_in_path("/login"));
    EXPECT_TRUE(is_sign_in_path("/api/auth/desktop/resume"));
    EXPECT_FALSE(is_sign_in_path("/login/x"));
}

TEST(WorkspaceStartupPhases, FollowTheTransitionTable) {
    WorkspaceStartup startup;
    EXPECT_EQ(startup.phase(), StartupPhase::idle);
    EXPECT_FALSE(startup.take(false));
    EXPECT_FALSE(startup.finish(true));

    auto first = startup.begin();
    auto second = startup.begin();  // closes the first unanswered
    // A wait of zero returns at once; the empty result means the attempt ended without an answer,
    // which differs from an answer of false.
    EXPECT_EQ(first.wait_for(std::chrono::milliseconds(0)), std::nullopt);
    EXPECT_TRUE(startup.take(true));
    EXPECT_EQ(startup.phase(), StartupPhase::answered);
    EXPECT_EQ(second.wait_for(std::chrono::milliseconds(0)), true);
    EXPECT_TRUE(startup.finish(false));
    EXPECT_EQ(startup.phase(), StartupPhase::dismissed);
    EXPECT_TRUE(startup.take(false));  // dismissed: leave the window alone
    EXPECT_FALSE(startup.finish(true));

    auto third = startup.begin();
    std::thread settle([&] { startup.settle(); });
    // Five seconds is an upper bound, as settling ends the wait sooner. The thread is joined
    // before the phase is read, so settle has finished by then.
    EXPECT_EQ(third.wait_for(std::chrono::seconds(5)), std::nullopt);  // woken unanswered
    settle.join();
    EXPECT_EQ(startup.phase(), StartupPhase::idle);
}

}  // namespace
}  // namespace kova_desktop
