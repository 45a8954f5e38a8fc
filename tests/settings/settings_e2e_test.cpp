// The desktop settings and downloads views, shown in the main window of the
// real program: a setting saved through the core, screenshots of each view,
// and not one content-security-policy violation while they render and open.

#include <gtest/gtest.h>

#include "desktop_session.hpp"

namespace kova_e2e {
namespace {

std::string text_of(DesktopSession& session, const std::string& selector) {
    auto text = session.eval("main", "return document.querySelector(" + Json(selector).dump() + ")?.textContent ?? ''");
    return text.is_string() ? text.get<std::string>() : "";
}

// Clicks the control named `label`: by its aria-label, the element that
// labels it, or its own text.
void click(DesktopSession& session, const std::string& label) {
    auto name = Json(label).dump();
    session.eval("main",
                 "const named = (x) => x.getAttribute('aria-label') ??"
                 "  (x.getAttribute('aria-labelledby') ? document.getElementById(x.getAttribute('aria-labelledby'))?.textContent"
                 "   : x.textContent.trim());"
                 "const b = [...document.querySelectorAll('button, label')].find((x) => named(x) === " + name + ");"
                 "if (!b) throw new Error('no control ' + " + name + "); b.click(); return null");
}

// Shows a view of the front end in the main window and waits until its
// heading is there. A listener notes every policy violation from the moment
// the new page exists: it goes in while the page is still empty (before the
// view's modules have rendered anything), else the page loads again.
void show(DesktopSession& session, const std::string& query, const std::string& heading_selector, const std::string& heading) {
    const std::string address = "kova://localhost/index.html" + query;
    const std::string watch =
        "if (window.__replaced || !document.URL.endsWith(" + Json(query).dump() + ")) return 'old';"
        "if (document.getElementById('root')?.firstChild) return 'late';"
        "window.__violations = [];"
        "document.addEventListener('securitypolicyviolation', (e) =>"
        "  window.__violations.push(e.violatedDirective + ' ' + e.blockedURI));"
        "return 'early'";
    std::string outcome = "late";
    for (int attempt = 0; attempt < 10 && outcome == "late"; ++attempt) {
        session.eval("main", "window.__replaced = true; return null");
        auto reply = session.request({{"op", "navigate"}, {"window", "main"}, {"url", address}});
        ASSERT_FALSE(reply.contains("error")) << reply;
        outcome = "old";
        auto deadline = std::chrono::steady_clock::now() + 10s;
        while (outcome == "old" && std::chrono::steady_clock::now() < deadline) {
            try {
                outcome = session.eval("main", watch).get<std::string>();
            } catch (const std::exception&) {
                // The page is between documents.
            }
        }
    }
    ASSERT_EQ(outcome, "early") << "the violation listener never went in before the view rendered";
    ASSERT_TRUE(session.wait_until([&] { return text_of(session, heading_selector) == heading; })) << text_of(session, "body");
}

Json violations(DesktopSession& session) {
    // Reports reach observers asynchronously; give them a moment.
    return session.eval("main", "await new Promise((r) => setTimeout(r, 300)); return window.__violations");
}

Json core(DesktopSession& session, const std::string& command, const Json& args = Json::object()) {
    return session.eval("main", "const r = await fetch('ipc://localhost/" + command +
                                    "', {method: 'POST', headers: {'content-type': 'application/json'}, body: " +
                                    Json(args.dump()).dump() + "}); return {ok: r.ok, body: await r.json()}");
}

TEST(SettingsE2E, DesktopSettingsAndDownloadsInTheMainWindow) {
    X11Display display(1280, 900);
    TestHome home("settings");
    DesktopSession session(display, home);
    ASSERT_TRUE(session.wait_until([&] { return visible(session, "main"); }));
    // The main window's own page first: the tour.
    ASSERT_TRUE(session.wait_until([&] { return text_of(session, "main h2") != ""; }));

    // Desktop settings: the launcher block once the core's settings arrived.
    show(session, "?surface=settings", ".settings-header h1", "Desktop settings");
    ASSERT_TRUE(session.wait_until([&] { return text_of(session, ".preferences-status").rfind("Launcher o", 0) == 0; }))
        << text_of(session, ".settings-shell");
    ASSERT_TRUE(session.wait_until([&] { return text_of(session, ".permission-status") != "Checking…"; }));
    session.screenshot("main", "settings-view");

    // Choices are saved through the core and shown from its answer.
    click(session, "Enable launcher");
    ASSERT_TRUE(session.wait_until([&] { return text_of(session, ".preferences-status").rfind("Launcher on", 0) == 0; }))
        << text_of(session, ".launcher-preferences");
    EXPECT_EQ(core(session, "utility_settings")["body"]["launcherEnabled"], true);
    click(session, "Caffeinate");
    click(session, "Full color");
    ASSERT_TRUE(session.wait_until([&] { return text_of(session, ".caffeinate-value") == "Full color"; }));
    auto saved = core(session, "utility_settings");
    ASSERT_EQ(saved["ok"], true) << saved;
    EXPECT_EQ(saved["body"]["caffeinateIconStyle"], "fullColor");
    click(session, "Caffeinate");

    // The keyboard shortcuts, with one entry open at its recorder.
    click(session, "Keyboard shortcuts");
    ASSERT_TRUE(session.wait_until([&] { return text_of(session, ".keymap-list") != ""; }));
    click(session, "Edit Capture & annotate area");
    ASSERT_TRUE(session.wait_until([&] { return text_of(session, ".keymap-row.open .shortcut-recorder-label") != ""; }));
    session.screenshot("main", "settings-shortcut-dialog");
    EXPECT_EQ(violations(session), Json::array());

    // Downloads: the list, or while the core has none to give, its sentence.
    show(session, "?view=downloads", ".downloads h1", "Downloads");
    ASSERT_TRUE(session.wait_until([&] {
        return text_of(session, ".downloads-empty") != "" || text_of(session, ".downloads [role=alert]") != "";
    }));
    session.screenshot("main", "downloads-view");
    EXPECT_EQ(violations(session), Json::array());

    // The tour's launcher step: the onboarding form with the shortcut trial,
    // which notes the launcher opened by its shortcut.
    show(session, "", "main h2", "A workspace for your team.");
    click(session, "Launcher");
    ASSERT_TRUE(session.wait_until([&] { return text_of(session, ".shortcut-trial [role=status]") != ""; }))
        << text_of(session, "main");
    EXPECT_EQ(text_of(session, ".shortcut-trial [role=status]"), "Press Super+Space and type 12 × 8. Press Esc to return.");
    EXPECT_EQ(session.eval("main", "return localStorage.getItem('kova-launcher-tour-trial')"), "");
    session.request({{"op", "emit"}, {"event", "launcher-shortcut-opened"}, {"targets", {"main"}}});
    EXPECT_TRUE(session.wait_until(
        [&] { return session.eval("main", "return localStorage.getItem('kova-launcher-tour-trial')") == "opened:Super+Space"; }));
    session.screenshot("main", "welcome-launcher-trial");
    EXPECT_EQ(violations(session), Json::array());
}


// A chord recorded in the settings view with real key presses is stored by
// the core and from then on opens the launcher from anywhere.
TEST(SettingsE2E, AChordRecordedInTheSettingsViewOpensTheLauncher) {
    X11Display display(1280, 900);
    TestHome home("settings-chord");
    DesktopSession session(display, home);
    ASSERT_TRUE(session.wait_until([&] { return visible(session, "main"); }));
    // The main window's own page first: a navigation can only start from it.
    ASSERT_TRUE(session.wait_until([&] { return text_of(session, "main h2") != ""; }));
    show(session, "?surface=settings", ".settings-header h1", "Desktop settings");
    ASSERT_TRUE(session.wait_until([&] { return text_of(session, ".preferences-status").rfind("Launcher o", 0) == 0; }));
    click(session, "Enable launcher");
    ASSERT_TRUE(session.wait_until([&] { return text_of(session, ".preferences-status").rfind("Launcher on", 0) == 0; }));

    click(session, "Keyboard shortcuts");
    ASSERT_TRUE(session.wait_until([&] { return text_of(session, ".keymap-list") != ""; }));
    click(session, "Edit Open launcher");
    ASSERT_TRUE(session.wait_until([&] { return text_of(session, ".keymap-row.open .shortcut-recorder-label") != ""; }));
    ASSERT_TRUE(session.wait_until([&] { return session.window("main").value()["focused"].get<bool>(); }));
    click(session, "Record open launcher");
    ASSERT_TRUE(session.wait_until([&] {
        return session.eval("main", "return document.querySelector('.shortcut-recorder.recording') !== null") == true;
    }));
    ASSERT_EQ(display.run({"xdotool", "key", "ctrl+alt+m"}), 0);
    ASSERT_TRUE(session.wait_until([&] {
        return core(session, "utility_settings")["body"]["shortcuts"]["hotkey"] == "Control+Alt+M";
    })) << core(session, "utility_settings").dump();
    EXPECT_EQ(text_of(session, ".keymap-row.open [role=alert]"), "");

    ASSERT_FALSE(visible(session, "launcher"));
    ASSERT_EQ(display.run({"xdotool", "key", "ctrl+alt+m"}), 0);
    EXPECT_TRUE(session.wait_until([&] { return visible(session, "launcher"); }, 20s));
}

}  // namespace
}  // namespace kova_e2e
