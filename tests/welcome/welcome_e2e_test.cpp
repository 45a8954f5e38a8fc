// The welcome tour as the main window shows it: each step in turn, a
// screenshot of each, and the connect step's session card.

#include <gtest/gtest.h>

#include <unistd.h>

#include "desktop_session.hpp"

namespace kova_e2e {
namespace {

// A missing heading or a non-string result becomes an empty string, so callers can poll before the
// page has rendered.
std::string heading(DesktopSession& session) {
    auto text = session.eval("main", "return document.querySelector('main h2')?.textContent ?? ''");
    return text.is_string() ? text.get<std::string>() : "";
}

// The label must equal the button's whole text, arrow included, or its aria-label. It is dumped as
// JSON so that quotes in it stay inside the script's string literal.
void click(DesktopSession& session, const std::string& label) {
    session.eval("main",
                 "const b = [...document.querySelectorAll('button')].find((x) => x.textContent === " + Json(label).dump() +
                     " || x.getAttribute('aria-label') === " + Json(label).dump() + ");"
                     "if (!b) throw new Error('no button ' + " + Json(label).dump() + "); b.click(); return null");
}

TEST(WelcomeE2E, EachStepOfTheTourInTheMainWindow) {
    X11Display display(1280, 900);
    TestHome home("welcome");
    // Declared last because it uses the display and the home, and so it is also destroyed before
    // them.
    DesktopSession session(display, home);
    ASSERT_TRUE(session.wait_until([&] {
        // The window may not exist yet, so the lookup is checked before its visible field is read.
        auto w = session.window("main");
        return w && (*w)["visible"].get<bool>();
    }));

    const char* steps[] = {"A workspace for your team.", "The file and its conversation.", "Set up your launcher.",
                           "Kova on your Mac"};
    // Every step waits for its heading before the screenshot and the click, because click throws
    // in the page when the button is not there yet.
    ASSERT_TRUE(session.wait_until([&] { return heading(session) == steps[0]; })) << heading(session);
    session.screenshot("main", "welcome-step-0");
    click(session, "Get started →");
    ASSERT_TRUE(session.wait_until([&] { return heading(session) == steps[1]; })) << heading(session);
    session.screenshot("main", "welcome-step-1");
    click(session, "Continue →");
    ASSERT_TRUE(session.wait_until([&] { return heading(session) == steps[2]; })) << heading(session);
    session.screenshot("main", "welcome-step-2");
    click(session, "Continue →");
    ASSERT_TRUE(session.wait_until([&] { return heading(session) == steps[3]; })) << heading(session);

    // No Secret Service runs here, so the session cannot be checked.
    ASSERT_TRUE(session.wait_until([&] {
        return session.eval("main", "return document.querySelector('.welcome-session h3')?.textContent ?? ''") ==
               "Couldn’t check your session";
    }));
    session.screenshot("main", "welcome-step-3");
    // Nothing is clicked on the last step, so reaching it must be enough for the tour to be stored
    // as complete.
    EXPECT_EQ(session.eval("main", "return localStorage.getItem('kova-desktop-welcome')"), "complete");
    // The app's own record of the step is read over its IPC address. Steps count from zero, so 3
    // is the fourth heading, steps[3].
    EXPECT_EQ(session.eval("main", "return (await fetch('ipc://localhost/welcome_tour_step', {method: 'POST',"
                                   " headers: {'content-type': 'application/json'}, body: '{}'})).json()"),
              3);
}

}  // namespace
}  // namespace kova_e2e
