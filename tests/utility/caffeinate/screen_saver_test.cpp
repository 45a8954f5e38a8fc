// Display-sleep holds through org.freedesktop.ScreenSaver on a real session
// bus, against the fake screen saver: Inhibit and UnInhibit, the holds going
// with the connection, a refusing desktop, and Caffeinate's command on top.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "fakes/display_sleep/fake_screen_saver_client.hpp"
#include "native/display_sleep.hpp"
#include "support/test_app.hpp"
#include "utility/caffeinate/caffeinate_tray.hpp"
#include "utility/utility_state.hpp"

namespace kova_desktop::testing {
namespace {

using Hold = FakeScreenSaver::Hold;

// Polls for about two seconds, 200 rounds of 10 ms, with one last look after the final sleep. It
// is for changes that no reply announces, such as the desktop noticing a closed connection.
bool eventually(const std::function<bool()>& check) {
    for (int i = 0; i < 200; ++i) {
        if (check()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return check();
}

TEST(ScreenSaverInhibitor, HoldsAndReleasesByCookie) {
    FakeScreenSaver desktop(KOVA_FAKE_SCREEN_SAVER);
    ASSERT_TRUE(desktop.ready());
    auto inhibitor = native::make_screen_saver_inhibitor();
    auto first = inhibitor->hold();
    ASSERT_TRUE(first) << first.error().message;
    auto second = inhibitor->hold();
    ASSERT_TRUE(second);
    // The value hold() returns is the desktop's own cookie. Two holds by the same program stay
    // separate entries, so one can be released without the other.
    EXPECT_EQ(desktop.held(), (std::vector<Hold>{{*first, "Kova", "Kova Caffeinate"}, {*second, "Kova", "Kova Caffeinate"}}));
    inhibitor->release(*first);
    EXPECT_EQ(desktop.cookies(), std::vector<std::uint32_t>{*second});
    // Released twice: the desktop says no, and nothing else happens.
    inhibitor->release(*first);
    EXPECT_EQ(desktop.cookies(), std::vector<std::uint32_t>{*second});
}

TEST(ScreenSaverInhibitor, HoldsEndWithTheConnection) {
    FakeScreenSaver desktop(KOVA_FAKE_SCREEN_SAVER);
    ASSERT_TRUE(desktop.ready());
    auto inhibitor = native::make_screen_saver_inhibitor();
    ASSERT_TRUE(inhibitor->hold());
    ASSERT_EQ(desktop.held().size(), 1u);
    // Nothing is released by hand here. Destroying the inhibitor closes its connection, and the
    // desktop drops the hold in its own time, hence the polling.
    inhibitor.reset();
    EXPECT_TRUE(eventually([&] { return desktop.held().empty(); }));
}

TEST(ScreenSaverInhibitor, ARefusalIsAnErrorNamingIt) {
    FakeScreenSaver desktop(KOVA_FAKE_SCREEN_SAVER);
    ASSERT_TRUE(desktop.ready());
    desktop.set_refusing(true);
    auto inhibitor = native::make_screen_saver_inhibitor();
    auto refused = inhibitor->hold();
    ASSERT_FALSE(refused);
    // The inhibitor reports the bare D-Bus error name. Caffeinate's command puts it into a full
    // sentence, as the last test in this file checks.
    EXPECT_EQ(refused.error().message, "org.freedesktop.DBus.Error.AccessDenied");
    EXPECT_TRUE(desktop.held().empty());
}

// No fake screen saver is started here, so nobody owns the service's name on the bus.
TEST(ScreenSaverInhibitor, NoServiceIsARefusalToo) {
    auto inhibitor = native::make_screen_saver_inhibitor();
    auto refused = inhibitor->hold();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "org.freedesktop.DBus.Error.NameHasNoOwner");
}

// An application whose display-sleep service is the screen-saver inhibitor itself. No other
// service is tried after it, so a refusal by the desktop reaches the command's answer.
struct Launcher {
    TestApp t{options()};
    static TestAppOptions options() {
        TestAppOptions options;
        options.platform.display_sleep = native::make_screen_saver_inhibitor();
        return options;
    }
    // Without this the command would turn the requests away before asking for a hold.
    Launcher() { t.app().state<utility::UtilityState>()->launcher_enabled.store(true); }
    CommandOutcome caffeinate(const std::string& input) {
        return t.call("launcher_caffeinate", R"({"input":)" + input + "}", "launcher");
    }
};

TEST(CaffeinateOnTheSessionBus, StartHoldsStopAndTheEndRelease) {
    FakeScreenSaver desktop(KOVA_FAKE_SCREEN_SAVER);
    ASSERT_TRUE(desktop.ready());
    Launcher l;
    ASSERT_EQ(l.caffeinate(R"({"action":"start"})").json(), Json({{"endsAt", nullptr}}));
    ASSERT_EQ(desktop.held().size(), 1u);
    // Kept for comparison: after the second start there is still one hold, so only a different
    // cookie proves that it is a new one.
    const auto first = desktop.cookies();
    // A new start takes a new hold before the old one goes.
    ASSERT_TRUE(l.caffeinate(R"({"action":"start","seconds":1})").ok());
    ASSERT_EQ(desktop.held().size(), 1u);
    EXPECT_NE(desktop.cookies(), first);
    // The session's end: the next tick of the status item's refresh lets go.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    // The sleep of 1100 ms has carried the one-second session past its end, so this refresh finds
    // it over.
    utility::refresh_caffeinate_tray(l.t.app());
    EXPECT_TRUE(desktop.held().empty());
    EXPECT_EQ(l.caffeinate(R"({"action":"status"})").json(), Json(nullptr));

    // A session that ran out by itself must not stand in the way of a new one.
    ASSERT_TRUE(l.caffeinate(R"({"action":"start"})").ok());
    ASSERT_EQ(desktop.held().size(), 1u);
    EXPECT_EQ(l.caffeinate(R"({"action":"stop"})").json(), Json(nullptr));
    EXPECT_TRUE(desktop.held().empty());
}

TEST(CaffeinateOnTheSessionBus, ARefusingDesktopFailsTheStart) {
    FakeScreenSaver desktop(KOVA_FAKE_SCREEN_SAVER);
    ASSERT_TRUE(desktop.ready());
    desktop.set_refusing(true);
    Launcher l;
    auto refused = l.caffeinate(R"({"action":"start"})");
    EXPECT_EQ(error_text(refused), "macOS could not start Caffeinate (org.freedesktop.DBus.Error.AccessDenied)");
    // A start that fails on the bus leaves no session behind, so the status is null.
    EXPECT_EQ(l.caffeinate(R"({"action":"status"})").json(), Json(nullptr));
}

}  // namespace
}  // namespace kova_desktop::testing
