// The updates window in the real program: opened from the application menu,
// it shows what the update endpoint offers, with the release notes.

#include <gtest/gtest.h>

#include <thread>

#include "core/build_settings.hpp"
#include "desktop_session.hpp"
#include "fakes/workspace_service/fake_workspace_service.hpp"

namespace kova_e2e {
namespace {

using kova_desktop::testing::FakeReply;
using kova_desktop::testing::FakeWorkspaceService;

// Runs the program against a fake update service whose manifest offers the version already
// installed, so the window should report that nothing is newer while still listing release notes.
// Steps up to the heading use ASSERT, since the later page checks mean nothing without a loaded
// window.
TEST(UpdatesView, OpensFromTheMenuAndShowsTheOfferedReleaseWithItsNotes) {
    // Taken from the build settings so the test keeps matching when the version is raised.
    const std::string installed = kova_desktop::build::kVersion;
    FakeWorkspaceService service;
    Json manifest = {
        {"version", installed},
        {"notes", "- Faster search across every workspace\n- Dark mode follows the system\n- Fixes for signing in"},
        {"pub_date", "2026-12-01T09:30:00Z"},
        {"platforms", {{"linux-x86_64", {{"url", service.origin() + "/downloads/desktop/kova-desktop"}, {"signature", "x"}}}}},
        {"releaseHistory",
         Json::array({{{"version", installed},
                       {"notes", {"Faster search across every workspace", "Dark mode follows the system"}},
                       {"highlights",
                        {{"Faster search across every workspace",
                          {{"feature", "Faster search"},
                           {"benefit", "Results appear as you type."},
                           {"detail", "Search now reads a local index of every workspace you can open."}}}}}},
                      {{"version", "0.1.0"}, {"notes", {"First public release"}}},
                      {{"version", "0.0.9"}, {"notes", {"Preview"}}}})}};
    // Registered before the session starts, so the reply is in place whenever the program asks for
    // it.
    service.on("GET", "/downloads/desktop/update.json", FakeReply::json(200, manifest.dump()));

    // Locals are destroyed in reverse order: the session goes first, while its display, home and
    // service still exist.
    TestHome home("updates");
    X11Display display(1280, 1024);
    DesktopSession session(display, home, environment_map(service.environment()));
    ASSERT_TRUE(session.wait_until([&] { return visible(session, "main"); }, 30s));

    // The menu request names the main window, hence the wait for it above.
    session.request({{"op", "menu"}, {"window", "main"}, {"item", "updates"}});
    ASSERT_TRUE(session.wait_until([&] { return visible(session, "updates"); }, 30s));
    // A visible window may not have rendered its heading yet, so the text is polled; a missing
    // heading reads as an empty string.
    ASSERT_TRUE(session.wait_until([&] {
        return session.eval("updates", "return document.querySelector('main.updates h1')?.textContent ?? ''") ==
               "You’re up to date";
    }, 30s));
    EXPECT_EQ(session.eval("updates", "return [innerWidth, innerHeight]"), Json::parse("[540, 490]"));
    // The history has three entries; leaving out the installed version gives 2.
    EXPECT_EQ(session.eval("updates", "return document.querySelector('.earlier-releases summary')?.textContent"),
              "Earlier releases (2)");
    EXPECT_EQ(session.eval("updates", "return document.querySelectorAll('.release-section li').length"), 5);
    std::this_thread::sleep_for(300ms);
    session.screenshot("updates", "updates-view");
}

}  // namespace
}  // namespace kova_e2e
