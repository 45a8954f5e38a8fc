// The launcher window on a real X server with a window manager: it opens
// above another application's focused window, gives that window the focus
// back when it hides, hides itself when it loses the focus; and the login
// item follows the settings and the menu's check item.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/build_settings.hpp"
#include "desktop_session.hpp"
#include "other_application.hpp"
#include "shared_display.hpp"
#include "x11_window.hpp"

namespace kova_e2e {
namespace {

Json invoke(DesktopSession& session, const std::string& window, const std::string& command,
            const std::string& body = "{}") {
    return call_command(session, window, command, body);
}

void wait_for_page(DesktopSession& session) {
    ASSERT_TRUE(session.wait_until([&] {
        return visible(session, "main") && own_page_loaded(session, "main");
    }));
}

class LauncherWindowE2E : public SharedDisplayTest {};

TEST_F(LauncherWindowE2E, OpensAboveTheFocusedWindowAndGivesTheFocusBack) {
    TestHome home("launcher-window");
    DesktopSession session(*display_, home);
    wait_for_page(session);
    ASSERT_EQ(invoke(session, "main", "utility_update_settings", R"({"input": {"launcherEnabled": true}})")[0], 200);

    OtherApplicationWindow other(display_->name());
    X11Connection x11(display_->name());
    ASSERT_TRUE(x11.wait_for_viewable_client("Other Application", 5s));
    auto activate_other = [&] {
        display_->run({"xdotool", "windowactivate", "--sync", std::to_string(other.id())});
        return session.wait_until([&] { return other.active() == other.id(); }, 5s);
    };
    ASSERT_TRUE(activate_other());

    auto shown = invoke(session, "main", "utility_show_launcher");
    ASSERT_EQ(shown[0], 200) << shown.dump();
    auto launcher = x11.wait_for_viewable_client("Kova Launcher", 10s);
    ASSERT_TRUE(launcher);
    const unsigned long launcher_id = launcher->first;
    EXPECT_TRUE(session.wait_until([&] { return other.active() == launcher_id; }, 5s));
    EXPECT_TRUE(other.stacked_above(launcher_id, other.id()));
    // The launcher's view has drawn itself (one more frame for the paint).
    ASSERT_TRUE(session.wait_until(
        [&] { return session.eval("launcher", "return document.getElementById('root')?.textContent ?? ''") != ""; },
        15s));
    session.eval("launcher", "await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)))");
    session.screenshot("launcher", "launcher-window");

    // Hidden by its own command: the other application has the focus again.
    auto hidden = invoke(session, "launcher", "utility_hide");
    ASSERT_EQ(hidden[0], 200) << hidden.dump();
    EXPECT_TRUE(session.wait_until([&] { return !visible(session, "launcher"); }, 5s));
    EXPECT_TRUE(session.wait_until([&] { return other.active() == other.id(); }, 5s));

    // Shown again, then the user clicks elsewhere: the launcher goes away.
    ASSERT_EQ(invoke(session, "main", "utility_show_launcher")[0], 200);
    ASSERT_TRUE(session.wait_until([&] { return visible(session, "launcher") && other.active() == launcher_id; }, 5s));
    ASSERT_TRUE(activate_other());
    EXPECT_TRUE(session.wait_until([&] { return !visible(session, "launcher"); }, 5s));
}

TEST_F(LauncherWindowE2E, StartAtLoginFollowsSettingsAndTheMenuItem) {
    TestHome home("start-at-login");
    DesktopSession session(*display_, home);
    wait_for_page(session);
    const auto entry = home / "config" / "autostart" / (std::string(kova_desktop::build::kIdentifier) + ".desktop");
    auto setting = [&] { return invoke(session, "main", "utility_settings")[1]["launchAtLogin"]; };
    auto checked = [&] {
        Json items = session.request({{"op", "menu_items"}, {"window", "main"}, {"menu", "Kova"}})["ok"];
        for (const auto& item : items)
            if (item.is_object() && item["label"] == "Start Kova at Login") return item.value("checked", Json(nullptr));
        return Json(nullptr);
    };
    EXPECT_EQ(setting(), false);
    EXPECT_EQ(checked(), false);

    ASSERT_EQ(invoke(session, "main", "utility_update_settings", R"({"input": {"launchAtLogin": true}})")[0], 200);
    EXPECT_TRUE(std::filesystem::exists(entry));
    EXPECT_EQ(setting(), true);
    EXPECT_EQ(checked(), true);

    ASSERT_EQ(invoke(session, "main", "utility_update_settings", R"({"input": {"launchAtLogin": false}})")[0], 200);
    EXPECT_FALSE(std::filesystem::exists(entry));
    EXPECT_EQ(setting(), false);
    EXPECT_EQ(checked(), false);

    // A click on the menu's check item switches it on.
    ASSERT_TRUE(session.request({{"op", "menu"}, {"window", "main"}, {"item", "start-at-login"}}).contains("ok"));
    EXPECT_TRUE(session.wait_until([&] { return std::filesystem::exists(entry); }, 5s));
    EXPECT_EQ(setting(), true);
    EXPECT_EQ(checked(), true);
}

}  // namespace
}  // namespace kova_e2e
