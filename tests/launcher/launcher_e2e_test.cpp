// The launcher page as a window of the real program shows it: typed into
// with real key presses, its search ranks the launcher's own tools (the
// sources the core does not offer yet are left out without an error), and
// the calculator answers.

#include <gtest/gtest.h>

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
    EXPECT_EQ(text_of(session, "return document.querySelector('.utility-footer')?.textContent"), "↑↓ Select · ↵ Open · Esc Close");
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
}

}  // namespace
}  // namespace kova_e2e
