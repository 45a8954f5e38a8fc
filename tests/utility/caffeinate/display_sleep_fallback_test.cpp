// Caffeinate on a session with only a window manager: no screen-saver
// service on the session bus. The hold falls back to the login manager (a
// fake logind on a private system bus) and then to the X server's own
// screen-saver suspension (Xvfb with openbox), and is refused only when
// neither exists.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <functional>
#include <thread>

#include "e2e/desktop_session.hpp"
#include "fakes/display_sleep/fake_logind_client.hpp"
#include "native/display_sleep.hpp"
#include "support/test_app.hpp"
#include "utility/caffeinate/screen_saver_watch.hpp"
#include "utility/utility_state.hpp"

namespace kova_desktop::testing {
namespace {

using Inhibitor = FakeLogind::Inhibitor;

bool eventually(const std::function<bool()>& check) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < limit) {
        if (check()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return check();
}

// The launcher with the session's own choice of display-sleep service.
struct Launcher {
    TestApp t{options()};
    static TestAppOptions options() {
        TestAppOptions options;
        options.platform.display_sleep = native::make_desktop_display_sleep();
        return options;
    }
    Launcher() { t.app().state<utility::UtilityState>()->launcher_enabled.store(true); }
    CommandOutcome caffeinate(const std::string& input) {
        return t.call("launcher_caffeinate", R"({"input":)" + input + "}", "launcher");
    }
};

// Neither a display nor a system bus unless a test gives one.
class WindowManagerOnlySession : public ::testing::Test {
protected:
    void SetUp() override {
        ::unsetenv("DISPLAY");
        forget_system_bus();
    }
};

TEST_F(WindowManagerOnlySession, TheLoginManagerHoldsWhileItsDescriptorIsOpen) {
    FakeLogind logind(KOVA_FAKE_LOGIND);
    ASSERT_TRUE(logind.ready());
    auto inhibitor = native::make_logind_idle_inhibitor();
    auto first = inhibitor->hold();
    ASSERT_TRUE(first) << first.error().message;
    auto second = inhibitor->hold();
    ASSERT_TRUE(second);
    const Inhibitor held{"idle:sleep", "Kova", "Kova Caffeinate", "block"};
    EXPECT_EQ(logind.inhibitors(), (std::vector<Inhibitor>{held, held}));
    inhibitor->release(*first);
    EXPECT_TRUE(eventually([&] { return logind.inhibitors().size() == 1; }));
    inhibitor->release(*first);
    EXPECT_EQ(logind.inhibitors().size(), 1u);
    // The program's end lets go of what it still holds.
    inhibitor.reset();
    EXPECT_TRUE(eventually([&] { return logind.inhibitors().empty(); }));
}

TEST_F(WindowManagerOnlySession, CaffeinateFallsBackToTheLoginManager) {
    FakeLogind logind(KOVA_FAKE_LOGIND);
    ASSERT_TRUE(logind.ready());
    Launcher l;
    ASSERT_EQ(l.caffeinate(R"({"action":"start"})").json(), Json({{"endsAt", nullptr}}));
    EXPECT_EQ(logind.inhibitors(), (std::vector<Inhibitor>{{"idle:sleep", "Kova", "Kova Caffeinate", "block"}}));
    // A new start holds again before the old hold goes.
    ASSERT_TRUE(l.caffeinate(R"({"action":"start","seconds":600})").ok());
    EXPECT_TRUE(eventually([&] { return logind.inhibitors().size() == 1; }));
    EXPECT_EQ(l.caffeinate(R"({"action":"stop"})").json(), Json(nullptr));
    EXPECT_TRUE(eventually([&] { return logind.inhibitors().empty(); }));
}

TEST_F(WindowManagerOnlySession, NothingToHoldThroughIsARefusalNamingEach) {
    Launcher l;
    auto refused = l.caffeinate(R"({"action":"start"})");
    const std::string text = error_text(refused);
    EXPECT_EQ(text.rfind("macOS could not start Caffeinate (org.freedesktop.DBus.Error.NameHasNoOwner; ", 0), 0u) << text;
    EXPECT_NE(text.find("; no X display)"), std::string::npos) << text;
    EXPECT_EQ(l.caffeinate(R"({"action":"status"})").json(), Json(nullptr));
}

TEST_F(WindowManagerOnlySession, WithoutALoginManagerTheXServerHolds) {
    kova_e2e::X11Display x(640, 480);
    ::setenv("DISPLAY", x.name().c_str(), 1);
    ScreenSaverWatch screen;
    ASSERT_TRUE(screen.connected());
    Launcher l;
    ASSERT_EQ(l.caffeinate(R"({"action":"start"})").json(), Json({{"endsAt", nullptr}}));
    screen.blank_after_one_second();
    // Three times the screen saver's delay: it would have blanked by now.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    EXPECT_FALSE(screen.blanked());
    EXPECT_EQ(l.caffeinate(R"({"action":"stop"})").json(), Json(nullptr));
    EXPECT_TRUE(eventually([&] { return screen.blanked(); }));
}

}  // namespace
}  // namespace kova_desktop::testing
