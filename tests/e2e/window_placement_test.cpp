// Saved placement over successive starts of the real program: a window comes
// back where the last run left it, whether the window manager placed it or
// the user moved it.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <thread>

#include "desktop_session.hpp"

namespace kova_e2e {
namespace {

struct Frame {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Frame&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Frame& f) {
    return out << f.width << "x" << f.height << "+" << f.x << "+" << f.y;
}

Frame frame_of(const Json& window) {
    return Frame{window["x"].get<int>(), window["y"].get<int>(), window["width"].get<int>(), window["height"].get<int>()};
}

// The main window once it is shown and the window manager has stopped
// moving it.
std::optional<Frame> settled_main(DesktopSession& session) {
    std::optional<Frame> last;
    int same = 0;
    bool settled = session.wait_until([&] {
        auto w = session.window("main");
        if (!w || !(*w)["visible"].get<bool>()) return false;
        auto now = frame_of(*w);
        same = last && *last == now ? same + 1 : 0;
        last = now;
        return same >= 8;
    });
    return settled ? last : std::nullopt;
}

// On a screen where the window fits, and on one where it is first shrunk
// to the work area.
struct Screen {
    int width, height;
    int move_x, move_y;  // where the user moves the window, inside the screen
};
class WindowPlacement : public ::testing::TestWithParam<Screen> {};

TEST_P(WindowPlacement, TheMainWindowComesBackWhereItWasLeftOverThreeStarts) {
    const Screen screen = GetParam();
    X11Display display(screen.width, screen.height);
    TestHome home("starts-" + std::to_string(screen.width));

    auto quit = [](DesktopSession& session) {
        session.request({{"op", "quit"}});
        ASSERT_EQ(session.wait_exit(30s), 0);
    };

    // 1: the window manager places the window.
    Frame placed;
    {
        DesktopSession session(display, home);
        auto frame = settled_main(session);
        ASSERT_TRUE(frame);
        placed = *frame;
        quit(session);
    }
    // 2: it comes back there; the user moves it.
    // Never lower than where the manager put it: the whole frame stays on
    // screen, which the window manager enforces when it maps the window.
    const Frame moved{screen.move_x, std::min(screen.move_y, placed.y), placed.width, placed.height};
    {
        DesktopSession session(display, home);
        auto frame = settled_main(session);
        ASSERT_TRUE(frame);
        EXPECT_EQ(*frame, placed) << "second start";
        // The search can miss a window whose name the window manager is
        // still taking over; it is asked again until it finds it.
        ASSERT_TRUE(session.wait_until([&] {
            return display.run({"xdotool", "search", "--onlyvisible", "--name", "^Kova$", "windowmove",
                                std::to_string(moved.x), std::to_string(moved.y)}) == 0;
        }, 10s));
        ASSERT_TRUE(session.wait_until([&] { return frame_of(session.window("main").value()) == moved; }))
            << frame_of(session.window("main").value());
        quit(session);
    }
    // 3: it comes back where it was moved to.
    {
        DesktopSession session(display, home);
        auto frame = settled_main(session);
        ASSERT_TRUE(frame);
        EXPECT_EQ(*frame, moved) << "third start";
        session.wait_until([&] {
            return session.eval("main", "return document.querySelector('main h2')?.textContent ?? ''") != "";
        });
        session.screenshot("main", "placement-third-start-" + std::to_string(screen.width));
        quit(session);
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, WindowPlacement,
                         ::testing::Values(Screen{1280, 1024, 150, 120}, Screen{1024, 768, 24, 24}));

}  // namespace
}  // namespace kova_e2e
