// The launcher page as a window of the real program shows it: typed into
// with real key presses, its search ranks the launcher's own tools (the
// sources the core does not offer yet are left out without an error), the
// calculator answers, and a sampled opening reports through the real gate.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "desktop_session.hpp"

namespace kova_e2e {
namespace {

std::string text_of(DesktopSession& session, const std::string& script) {
    auto value = session.eval("main", script);
    return value.is_string() ? value.get<std::string>() : value.dump();
}

std::string row_names(DesktopSession& session) {
    return text_of(session,
                   "return [...document.querySelectorAll('.utility-row-name')].map((r) => r.textContent).join('|')");
}

TEST(LauncherE2E, RootSearchRanksToolsAndCalculatesAsTheUserTypes) {
    X11Display display(1280, 900);
    TestHome home("launcher");
    DesktopSession session(display, home);
    ASSERT_TRUE(session.wait_until([&] { return visible(session, "main"); }));

    // Any window that loads the launcher's address shows the launcher; the
    // page moves there itself, as a link of the application would.
    session.eval("main", "location.href = 'kova://localhost/index.html?surface=launcher&pane=root'; return null");
    ASSERT_TRUE(session.wait_until([&] {
        return text_of(session, "return document.querySelector('main')?.dataset.perfState ?? ''") == "ready";
    })) << text_of(session, "return document.body.innerText");
    ASSERT_TRUE(session.wait_until([&] { return session.window("main").value()["focused"].get<bool>(); }));
    ASSERT_TRUE(session.wait_until([&] {
        return text_of(session, "return document.activeElement?.className ?? ''") == "utility-search-field";
    }));

    ASSERT_EQ(display.run({"xdotool", "type", "--delay", "60", "s"}), 0);
    ASSERT_TRUE(session.wait_until([&] { return row_names(session).rfind("Screenshot|", 0) == 0; })) << row_names(session);
    const std::string names = row_names(session);
    for (const char* tool : {"Snippets", "Search Mail", "Launcher Settings"})
        EXPECT_NE(names.find(tool), std::string::npos) << names;
    // Sources the core has no command for yet leave no error behind.
    EXPECT_EQ(text_of(session, "return document.querySelector('[role=alert]')?.textContent ?? ''"), "");
    // The side panel stands beside the results on the root page.
    EXPECT_EQ(text_of(session, "return document.querySelector('.utility-footer')?.textContent"), "↑↓ Select · ↵ Open · F6 Switch pane");
    session.screenshot("main", "launcher-root-search");

    // Arrow keys move the selection.
    ASSERT_EQ(display.run({"xdotool", "key", "Down"}), 0);
    ASSERT_TRUE(session.wait_until([&] {
        return text_of(session, "return document.querySelector('[aria-selected=true]')?.id") == "utility-row-1";
    }));

    ASSERT_EQ(display.run({"xdotool", "key", "BackSpace"}), 0);
    ASSERT_EQ(display.run({"xdotool", "type", "--delay", "60", "20% of 150"}), 0);
    ASSERT_TRUE(session.wait_until([&] {
        return text_of(session, "return document.querySelector('.utility-calculator-result')?.textContent ?? ''") == "30";
    })) << text_of(session, "return document.querySelector('.utility-search-field').value");
    session.screenshot("main", "launcher-calculator");

    // Sampled openings: their samples go through the real gate, which checks
    // their form. Sampling is made certain for this page.
    session.eval("main",
                 "const send = window.fetch; window.__samples = []; Math.random = () => 0;"
                 "window.fetch = async (url, options) => { const answer = await send(url, options);"
                 "  if (String(url).endsWith('/utility_native_performance'))"
                 "    window.__samples.push({status: answer.status, body: JSON.parse(options.body).sample});"
                 "  return answer; };"
                 // Both clicks in one task: the clipboard's list, empty or not,
                 // cannot have arrived before it is left.
                 "document.querySelector('nav button[aria-label=Clipboard]').click();"
                 "document.querySelector('nav button[aria-label=Apps]').click(); return null");
    ASSERT_TRUE(session.wait_until([&] { return session.eval("main", "return window.__samples.length").get<int>() == 2; }));
    auto samples = session.eval("main", "return window.__samples");
    // Leaving the clipboard before it was usable abandons its trace.
    EXPECT_EQ(samples[0]["status"], 200) << samples.dump();
    EXPECT_EQ(samples[0]["body"]["flow"], "clipboard");
    EXPECT_EQ(samples[0]["body"]["outcome"], "abandoned");
    // The root, with its apps already loaded, is usable in its first frame and settles 750 ms later.
    const auto& root = samples[1];
    EXPECT_EQ(root["status"], 200) << samples.dump();
    EXPECT_EQ(root["body"]["flow"], "launcher_root");
    EXPECT_EQ(root["body"]["outcome"], "ready");
    EXPECT_EQ(root["body"]["warm"], true);
    EXPECT_EQ(root["body"]["usable_ms"], root["body"]["shell_ms"]);
    EXPECT_GE(root["body"]["elapsed_ms"].get<int>(), 750);

    // The header's keyboard button lists the shortcuts.
    session.eval("main", "document.querySelector('button[aria-label=\"Keyboard shortcuts\"]').click(); return null");
    ASSERT_TRUE(session.wait_until([&] {
        return session.eval("main", "return Boolean(document.querySelector('.shortcut-settings-dialog'))") == true;
    }));
    session.screenshot("main", "launcher-shortcuts-dialog");
}


// The whole way a user takes: the launcher's chord opens it over the
// desktop, typing an application's name finds it, Enter launches it (a
// desktop entry of the test's whose program only leaves a mark), and
// Escape hides the launcher again.
TEST(LauncherE2E, TheChordOpensTheLauncherWhereTypingANameAndEnterLaunchesIt) {
    X11Display display(1280, 900);
    TestHome home("launcher-launch");
    const auto mark = home / "launched";
    const auto applications = home / "data" / "applications";
    std::filesystem::create_directories(applications);
    const auto program = home / "stub-notes.sh";
    std::ofstream(program) << "#!/bin/sh\ntouch '" << mark.string() << "'\n";
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    std::ofstream(applications / "zephyr-notes.desktop")
        << "[Desktop Entry]\nType=Application\nName=Zephyr Notes\nExec=" << program.string() << "\n";

    Child setup = spawn({KOVA_INVOKE, "--data-dir", (home / "data" / "com.kova.native").string(),
                         "utility_update_settings",
                         R"({"input":{"launcherEnabled":true,"shortcuts":{"hotkey":"Super+Alt+J"}}})"},
                        {{"HOME", home.path().string()}}, false);
    ASSERT_EQ(wait_exit(setup.pid, 20s), 0);

    DesktopSession session(display, home);
    ASSERT_TRUE(session.wait_until([&] { return visible(session, "main"); }));
    auto launcher_text = [&](const std::string& script) {
        auto value = session.eval("launcher", script);
        return value.is_string() ? value.get<std::string>() : value.dump();
    };

    // Under heavy load the window manager can hold the keyboard for a
    // moment, and a press made then reaches no client's grab; it is made again.
    bool shown = false;
    for (int attempt = 0; attempt < 4 && !shown; ++attempt) {
        ASSERT_EQ(display.run({"xdotool", "key", "super+alt+j"}), 0);
        shown = session.wait_until([&] { return visible(session, "launcher"); }, 5s);
    }
    ASSERT_TRUE(shown);
    // Keys go to the window that has the keyboard, whatever the page's own
    // focus says.
    ASSERT_TRUE(session.wait_until([&] {
        return session.window("launcher").value()["focused"].get<bool>() &&
               launcher_text("return document.hasFocus() ? document.activeElement?.className ?? '' : ''") ==
                   "utility-search-field";
    }, 20s)) << launcher_text("return document.body.innerText");

    // Under heavy load the web view can miss the very first key after it
    // took the keyboard; the first letter is typed until it shows.
    auto field_value = [&] { return launcher_text("return document.querySelector('.utility-search-field').value"); };
    for (int attempt = 0; attempt < 5 && field_value() != "z"; ++attempt) {
        ASSERT_EQ(display.run({"xdotool", "type", "z"}), 0);
        session.wait_until([&] { return field_value() == "z"; }, 2s);
    }
    ASSERT_EQ(field_value(), "z");
    ASSERT_EQ(display.run({"xdotool", "type", "--delay", "60", "ephyr"}), 0);
    ASSERT_TRUE(session.wait_until([&] {
        return launcher_text("return document.querySelector('.utility-search-field').value") == "zephyr" &&
               launcher_text("return document.querySelector('[aria-selected=true] .utility-row-name')?.textContent ?? ''") ==
                   "Zephyr Notes";
    }, 20s)) << launcher_text("return document.querySelector('.utility-search-field').value") << "\n" << launcher_text("return [...document.querySelectorAll('.utility-row-name')].map((r) => r.textContent).join('|')");
    session.screenshot("launcher", "launcher-root-app-result");

    ASSERT_EQ(display.run({"xdotool", "key", "Return"}), 0);
    EXPECT_TRUE(session.wait_until([&] { return std::filesystem::exists(mark); }, 20s)) << "the application did not start";

    // Open again and leave with Escape.
    if (!session.wait_until([&] { return !visible(session, "launcher"); }, 5s)) {
        ASSERT_EQ(display.run({"xdotool", "key", "Escape"}), 0);
    } else {
        ASSERT_EQ(display.run({"xdotool", "key", "super+alt+j"}), 0);
        ASSERT_TRUE(session.wait_until([&] { return visible(session, "launcher"); }, 20s));
        ASSERT_TRUE(session.wait_until([&] {
            return launcher_text("return document.activeElement?.className ?? ''") == "utility-search-field";
        }, 20s));
        ASSERT_EQ(display.run({"xdotool", "key", "Escape"}), 0);
    }
    EXPECT_TRUE(session.wait_until([&] { return !visible(session, "launcher"); }, 10s));
}

}  // namespace
}  // namespace kova_e2e
