// Global shortcuts of the real program on Xvfb: a chord pressed with
// xdotool reaches the launcher, and a chord that another X client holds is
// refused with the settings view's sentence while the registered one keeps
// working.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "desktop_session.hpp"

namespace kova_e2e {
namespace {

std::string read_file(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Calls a command from the main window's page through the command bridge.
Json invoke(DesktopSession& session, const std::string& command, const Json& args) {
    return session.eval("main", "const r = await fetch('ipc://localhost/" + command +
                                    "', {method: 'POST', headers: {'content-type': 'application/json'}, body: " +
                                    Json(args.dump()).dump() + "}); return [r.status, await r.json()];");
}

TEST(HotKeysE2E, PressReachesTheLauncherAndAHeldChordIsRefused) {
    X11Display display(1024, 768);
    TestHome home("hot-keys");
    // The launcher on, with its chord, before the program starts.
    std::filesystem::path data = home / "data" / "com.kova.native";
    Child setup = spawn({KOVA_INVOKE, "--data-dir", data.string(), "utility_update_settings",
                         R"({"input":{"launcherEnabled":true,"shortcuts":{"hotkey":"Super+Alt+J"}}})"},
                        {{"HOME", home.path().string()}}, false);
    ASSERT_EQ(wait_exit(setup.pid, 20s), 0);

    Child holder = spawn({KOVA_HOT_KEY_HOLDER, "k", "super", "alt"}, {{"DISPLAY", display.name()}}, true);
    std::string ready;
    char c;
    while (ready.size() < 5 && ::read(holder.out, &c, 1) == 1) ready += c;
    ASSERT_EQ(ready, "held\n");

    std::filesystem::path err = home / "program-stderr.txt";
    DesktopSession session(display, home, {}, err);
    ASSERT_TRUE(session.wait_until([&] { return visible(session, "main") && own_page_loaded(session, "main"); }, 30s));
    // A page of the application's own origin, from which commands reach the bridge.
    session.request({{"op", "load_html"},
                     {"window", "main"},
                     {"html", "<!doctype html><html><body><script>window.loaded = true;</script></body></html>"},
                     {"base", "kova://localhost/index.html"}});
    ASSERT_TRUE(session.wait_until([&] { return session.eval("main", "return window.loaded === true") == true; }));

    // A press shows the launcher. Under heavy load the window manager can
    // hold the keyboard for a moment, and a press made then reaches no
    // client's grab at all; such a press is made again.
    auto press_until_shown = [&] {
        for (int attempt = 0; attempt < 4; ++attempt) {
            if (display.run({"xdotool", "key", "super+alt+j"}) != 0) return false;
            if (session.wait_until([&] { return visible(session, "launcher"); }, 5s)) return true;
        }
        return false;
    };
    ASSERT_TRUE(press_until_shown()) << "windows: " << session.request({{"op", "windows"}}).dump()
                                     << "\nsettings: " << invoke(session, "utility_settings", Json::object()).dump()
                                     << "\nstderr: " << read_file(err);
    session.screenshot("launcher", "hot-key-launcher");

    auto refused = invoke(session, "utility_update_settings", {{"input", {{"shortcuts", {{"hotkey", "Super+Alt+K"}}}}}});
    const std::string sentence =
        "Open launcher shortcut is unavailable. Release it in Spotlight, Raycast, or another app, or record another "
        "combination.";
    EXPECT_EQ(refused[1], sentence) << refused.dump();
    auto settings = invoke(session, "utility_settings", Json::object());
    EXPECT_EQ(settings[1]["shortcutError"], sentence) << settings.dump();
    EXPECT_EQ(settings[1]["launcherShortcutError"], sentence);
    EXPECT_EQ(settings[1]["shortcuts"]["hotkey"], "Super+Alt+J");

    // The chord registered before still answers: with the launcher hidden
    // again, the press shows it once more.
    invoke(session, "utility_hide", Json::object());
    ASSERT_TRUE(session.wait_until([&] { return !visible(session, "launcher"); }, 10s));
    EXPECT_TRUE(press_until_shown()) << "windows: " << session.request({{"op", "windows"}}).dump()
                                     << "\nstderr: " << read_file(err);

    terminate_group(holder);
    stop(holder);
}

}  // namespace
}  // namespace kova_e2e
