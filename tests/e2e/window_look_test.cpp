// The application's windows as the desktop shows them, under Xvfb with
// openbox: dark from the first frame (no white flash, a dark menu bar), the
// application icon on the window, the web view at the declared inner size,
// and the workspace window's web context made only with that window.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <thread>

#include "desktop_session.hpp"
#include "support/program.hpp"
#include "x11_window.hpp"

namespace kova_e2e {
namespace {

// WebKit's network processes started by the program (one per web context).
int network_processes(int program) {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        auto close = line.rfind(')');
        auto open = line.find('(');
        if (close == std::string::npos || open == std::string::npos) continue;
        std::string name = line.substr(open + 1, close - open - 1);
        std::istringstream rest(line.substr(close + 2));
        std::string state;
        int parent = 0;
        rest >> state >> parent;
        if (parent == program && name.rfind("WebKitNetwork", 0) == 0) ++count;
    }
    return count;
}

TEST(WindowLook, MainWindowIsDarkFromItsFirstFrameHasTheIconAndTheDeclaredPageSize) {
    X11Display display(1280, 1024);
    X11Connection x11(display.name());
    TestHome home("look");
    DesktopSession session(display, home);

    auto mapped = x11.wait_for_viewable_client("Kova", 30s);
    ASSERT_TRUE(mapped) << "the main window never mapped";
    std::this_thread::sleep_until(mapped->second + 150ms);
    auto first = x11.capture(mapped->first);
    first.write_png(artifacts_dir() / "main-first-frame.png");
    EXPECT_LT(first.near_white_share(), 0.005) << "white area 150 ms after the main window mapped";

    // The icon, in the sizes a desktop picks from.
    auto sizes = icon_sizes(x11.cardinals(mapped->first, "_NET_WM_ICON"));
    std::string listed;
    for (const auto& [width, height] : sizes) listed += std::to_string(width) + "x" + std::to_string(height) + " ";
    for (auto size : {16ul, 32ul, 48ul, 128ul, 256ul})
        EXPECT_NE(std::find(sizes.begin(), sizes.end(), std::make_pair(size, size)), sizes.end()) << size << " in " << listed;

    // The page gets the declared inner size; the menu bar sits above it.
    ASSERT_TRUE(session.wait_until([&] {
        return session.eval("main", "return document.querySelector('main h2')?.textContent ?? ''") != "";
    }));
    EXPECT_EQ(session.eval("main", "return [innerWidth, innerHeight]"), Json::parse("[1040, 760]"));

    auto painted = x11.capture(mapped->first);
    ASSERT_GT(painted.height, 760);
    int menu_bar = painted.height - 760;
    EXPECT_LT(painted.mean_level(0, menu_bar), 80.0) << "the menu bar is drawn light";
    EXPECT_LT(painted.near_white_share(), 0.005);
    x11.capture_frame(mapped->first).write_png(artifacts_dir() / "main-window-frame.png");
}

TEST(WindowLook, TheWorkspaceWebContextComesWithTheFirstWorkspaceWindow) {
    TestHome home("contexts");
    // A started, unfinished welcome tour: the main window shows it and no
    // workspace window opens at start.
    auto data = home / "data" / "com.kova.native";
    auto stored = kova_desktop::testing::run_program({KOVA_INVOKE, "--data-dir", data.string(), "welcome_tour_step", R"({"step": 1})"});
    ASSERT_EQ(stored.status, 0) << stored.out << stored.err;

    X11Display display(1280, 1024);
    DesktopSession session(display, home);
    ASSERT_TRUE(session.wait_until([&] { return visible(session, "main"); }));
    ASSERT_TRUE(session.wait_until([&] { return network_processes(session.pid()) >= 1; }));
    std::this_thread::sleep_for(500ms);
    EXPECT_FALSE(session.window("workspace").has_value());
    EXPECT_EQ(network_processes(session.pid()), 1);

    session.request({{"op", "menu"}, {"window", "main"}, {"item", "home"}});
    ASSERT_TRUE(session.wait_until([&] { return session.window("workspace").has_value(); }));
    EXPECT_TRUE(session.wait_until([&] { return network_processes(session.pid()) == 2; }));
}

}  // namespace
}  // namespace kova_e2e
