// Mail in the real program under Xvfb, against the fake workspace service
// and a notification service on the test's private session bus: the
// workspace's mail page sets the badge and posts a notification through the
// mail host, a click on the notification comes back to the page, and the
// launcher's mail page shows recent mail and a Gmail search.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <thread>

#include "desktop_session.hpp"
#include "fakes/workspace_service/fake_workspace_service.hpp"
#include "line_reader.hpp"
#include "shared_display.hpp"
#include "support/program.hpp"

namespace kova_e2e {
namespace {

using kova_desktop::testing::FakeReply;
using kova_desktop::testing::FakeWorkspaceService;

// The workspace's mail view as far as the host is concerned: it waits for
// the host, says it is ready and shows mail, sets the badge and posts a
// notification, and keeps what the host sends it.
const char* kMailPage = R"(<!doctype html><html><head><meta charset="utf-8"><title>workspace mail</title><style>
body { margin: 0; background: #17141c; color: #ece8f1; font: 14px sans-serif; }
header { padding: 14px 20px; background: #241f2b; font-weight: 600; }
li { padding: 10px 20px; border-bottom: 1px solid #2d2735; list-style: none; }
ul { margin: 0; padding: 0; }
</style></head><body>
<header>Inbox · 3 unread</header>
<ul><li>Ann Lee — Lunch on Friday</li><li>Build bot — Nightly passed</li><li>Cy — Quarterly plan</li></ul>
<script>
window.received = [];
window.replies = [];
window.addEventListener('kova:mail-command', (e) => window.received.push(JSON.parse(e.detail)));
window.addEventListener('kova:mail-host-reply', (e) => window.replies.push(JSON.parse(e.detail)));
const host = (request) => window.dispatchEvent(new CustomEvent('kova:mail-host', { detail: JSON.stringify(request) }));
window.host = host;
const start = () => {
  if (document.documentElement.getAttribute('data-kova-mail-host') !== '1') return setTimeout(start, 50);
  host({ type: 'ready' });
  host({ type: 'showing', mail: true });
  host({ type: 'status', id: 'status' });
  host({ type: 'badge', count: 3, id: 'badge' });
  host({ type: 'notify', id: 'm1', title: 'Ann Lee', subtitle: 'Lunch on Friday', body: 'Shall we meet at noon?', thread: 't1' });
};
start();
</script></body></html>)";

// Four messages, newest first, with receivedAt in milliseconds. The launcher test depends on this
// content: it expects four rows and a status of "4 messages", and m4 is the only one whose text
// contains "invoice", so typing that word must leave a single row. Adding a message or reusing
// that word changes both checks.
const char* kRecentMail = R"({
  "mailboxes": [{"id": "a", "email": "ann@example.com", "owned": true}],
  "messages": [
    {"id": "m1", "accountId": "a", "threadId": "t1", "from": "Ann Lee", "subject": "Lunch on Friday",
     "snippet": "Shall we meet at noon at the usual place?", "receivedAt": 1765000000000},
    {"id": "m2", "accountId": "a", "threadId": "t2", "from": "Build bot", "subject": "Nightly build passed",
     "snippet": "All 1,204 checks passed on main.", "receivedAt": 1764900000000},
    {"id": "m3", "accountId": "a", "threadId": "t3", "from": "Cy Park", "subject": "Quarterly plan draft",
     "snippet": "Here is the first draft of the plan for next quarter.", "receivedAt": 1764800000000},
    {"id": "m4", "accountId": "a", "threadId": "t4", "from": "Invoices", "subject": "Invoice 2026-114",
     "snippet": "Your invoice for November is attached.", "receivedAt": 1764700000000}
  ]
})";

// The reply to the mailbox search. Its message m9 is not in kRecentMail, and its mailbox id and
// address match the ones there. The single message gives the status line its count of 1.
const char* kSearchResult = R"({
  "mailboxes": [{"id": "a", "email": "ann@example.com", "owned": true}],
  "messages": [
    {"id": "m9", "accountId": "a", "threadId": "t9", "from": "Invoices", "subject": "Invoice 2025-031",
     "snippet": "Your invoice for March is attached.", "receivedAt": 1741000000000}
  ]
})";

// Builds a 302 reply with an empty body, where only the Location header matters. The resume route
// uses it to send the program on to /app, which serves kMailPage.
FakeReply redirect(const std::string& location) {
    return FakeReply::text(302, "", "text/html").header("Location", location);
}

class MailE2E : public SharedDisplayTest {
protected:
    // The program finds its own desktop entry, as an installed copy does.
    static void install_desktop_entry(const TestHome& home) {
        // An ofstream does not create missing directories, so without this step the entry would
        // silently not be written.
        std::filesystem::create_directories(home / "data" / "applications");
        // The temporary stream closes at the end of the statement, so the entry is complete on
        // disk before the session starts. The file name counts: the badge is expected under this
        // full name, and the notification's desktop-entry hint under the name without ".desktop".
        std::ofstream(home / "data" / "applications" / "com.kova.native.desktop")
            << "[Desktop Entry]\nType=Application\nName=Kova\nExec=/bin/true %u\nMimeType=x-scheme-handler/mailto;\n";
    }
};

// Follows one message through the whole chain. The fake service serves the page, the page asks the
// host for a badge and a notification, the fake daemon reports both as JSON lines, and a click
// written to the daemon travels back to the page. The second half drives the launcher against the
// same service. The daemon and the service are declared before the session, so they outlive it
// when the test ends.
TEST_F(MailE2E, TheMailPageReachesTheDesktopAndTheLauncherShowsMail) {
    if (!under_test_keyring()) GTEST_SKIP() << "runs under with-unlocked-keyring (mail_e2e_tests)";
    std::string refused;
    // Saved before the program starts, so that it finds a session to resume. The same value is
    // expected back in the cookie of the search request at the end.
    ASSERT_TRUE(save_test_session("mail-test", refused)) << refused;
    LineProcess daemon({KOVA_FAKE_NOTIFICATION_DAEMON}, {});
    // The daemon must have reported itself ready before the program starts, or an early badge or
    // notification could find nobody listening.
    ASSERT_TRUE(daemon.until("ready", 10s));

    FakeWorkspaceService service;
    // The routes are registered before the session starts, because the program may ask for them as
    // soon as it runs.
    service.on("GET", "/api/auth/desktop/resume", redirect("/app"));
    service.on("GET", "/app", FakeReply::text(200, kMailPage, "text/html"));
    service.on("GET", "/api/mail/launcher", FakeReply::json(200, kRecentMail));
    service.on("POST", "/api/mail/launcher/search", FakeReply::json(200, kSearchResult));
    TestHome home("mail");
    install_desktop_entry(home);
    auto env = environment_map(service.environment());
    add_test_keyring(env);
    DesktopSession session(*display_, home, env);
    ASSERT_TRUE(session.wait_until([&] { return visible(session, "workspace"); }, 30s));

    // The page's badge and notification reach the desktop.
    auto badge = daemon.until("badge", 20s);
    ASSERT_TRUE(badge);
    EXPECT_EQ((*badge)["badge"]["uri"], "application://com.kova.native.desktop");
    EXPECT_EQ((*badge)["badge"]["count"], 3);
    EXPECT_EQ((*badge)["badge"]["visible"], true);
    // The order of these reads follows the page's script, which sends the badge before the
    // notification. LineProcess::until drops lines without its key, so waiting for "notify" first
    // would throw away the badge line.
    auto note = daemon.until("notify", 20s);
    ASSERT_TRUE(note);
    EXPECT_EQ((*note)["notify"]["summary"], "Ann Lee");
    // The page's subtitle and body arrive as one text, joined by a newline, while its title
    // becomes the summary.
    EXPECT_EQ((*note)["notify"]["body"], "Lunch on Friday\nShall we meet at noon?");
    EXPECT_EQ((*note)["notify"]["hints"]["desktop-entry"], "com.kova.native");
    EXPECT_EQ((*note)["notify"]["actions"][0], "default");
    // The page makes five requests, but "ready" and "showing" carry no id. The three with an id,
    // status, badge and notify, are answered, and the checks below index them in that order.
    ASSERT_TRUE(session.wait_until([&] { return session.eval("workspace", "return window.replies.length") == 3; }));
    auto replies = session.eval("workspace", "return window.replies");
    EXPECT_EQ(replies[1], (Json{{"id", "badge"}, {"result", true}}));
    EXPECT_EQ(replies[2], (Json{{"id", "m1"}, {"result", 1}}));
    EXPECT_EQ(replies[0]["result"]["notifications"], "granted");
    // The page's own scripts see nothing of the host's world.
    EXPECT_EQ(session.eval("workspace", "return [typeof window.mailHostWake, typeof window.webkit?.messageHandlers?.mailHost]"),
              Json::array({"undefined", "undefined"}));
    session.screenshot("workspace", "workspace-mail-page");

    // A click on the notification brings its message to the page.
    ASSERT_TRUE(daemon.write_line("click " + std::to_string((*note)["notify"]["id"].get<int>())));
    // The click named the daemon's numeric id, yet the page must get back its own id, "m1".
    ASSERT_TRUE(session.wait_until([&] { return session.eval("workspace", "return window.received.length") == 1; }));
    EXPECT_EQ(session.eval("workspace", "return window.received[0]"), (Json{{"type", "open"}, {"id", "m1"}}));

    // The launcher's mail page: recent mail, then a search of the whole mailbox.
    ASSERT_TRUE(session.wait_until([&] { return own_page_loaded(session, "main"); }, 30s));
    auto on = call_command(session, "main", "utility_update_settings",
                           R"({"input": {"launcherEnabled": true, "clipboardSetupPrompted": true}})");
    ASSERT_EQ(on[0], 200) << on.dump();
    ASSERT_EQ(call_command(session, "main", "utility_show_launcher")[0], 200);
    ASSERT_TRUE(session.wait_until([&] {
        return visible(session, "launcher") &&
               session.eval("launcher", "return Boolean(document.querySelector('.utility-search-field'))") == true;
    }, 30s));
    std::this_thread::sleep_for(1s);
    // The value goes through the prototype's setter, which bypasses a value property that a UI
    // framework may have put on the element itself; the bubbling input event then announces the
    // change. The script is run repeatedly, so once the search field is gone it only reports
    // whether the mail page is there.
    const std::string type_mail = R"(
        const field = document.querySelector('.utility-search-field');
        if (!field) return Boolean(document.querySelector('.package-mail'));
        Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(field, 'mail ');
        field.dispatchEvent(new Event('input', { bubbles: true }));
        return Boolean(document.querySelector('.package-mail'));)";
    ASSERT_TRUE(session.wait_until([&] { return session.eval("launcher", type_mail) == true; }, 20s));
    ASSERT_TRUE(session.wait_until([&] {
        return session.eval("launcher", "return document.querySelectorAll('.mail-row').length") == 4;
    }, 20s)) << session.eval("launcher", "return document.querySelector('.package-mail')?.innerText");
    EXPECT_EQ(session.eval("launcher", "return document.querySelector('.mail-status').textContent"), "Recent mail · 4 messages");
    std::this_thread::sleep_for(300ms);
    session.screenshot("launcher", "launcher-mail-page");

    const std::string search = R"(
        const field = document.querySelector('.mail-field');
        Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(field, 'invoice');
        field.dispatchEvent(new Event('input', { bubbles: true }));
        return null;)";
    session.eval("launcher", search);
    // This is still the local filter, since the search button has not been pressed: of the four
    // recent messages only m4 remains.
    ASSERT_TRUE(session.wait_until([&] {
        return session.eval("launcher", "return document.querySelectorAll('.mail-row').length") == 1;
    }));
    session.eval("launcher", "[...document.querySelectorAll('.mail-search-buttons button')][0].click(); return null");
    ASSERT_TRUE(session.wait_until([&] {
        // The row count cannot show that the search has finished, because the filter had already
        // left one row. The status text can, as it changes from "Recent mail" to the searched
        // mailbox.
        return session.eval("launcher", "return document.querySelector('.mail-status')?.textContent ?? ''") ==
               "Gmail · ann@example.com · 1 messages";
    }));
    auto sent = service.requests_to("/api/mail/launcher/search");
    // Exactly one request shows that typing the word sent no search by itself, only the button
    // did.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(Json::parse(sent[0].body), (Json{{"accountId", "a"}, {"query", "invoice"}}));
    EXPECT_EQ(sent[0].cookie, "__Host-kova_session=mail-test");
    std::this_thread::sleep_for(300ms);
    session.screenshot("launcher", "launcher-mail-search");
}

}  // namespace
}  // namespace kova_e2e
