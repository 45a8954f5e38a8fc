// Caffeinate's command and its status item, in an application with windows
// kept in memory and a recording display-sleep service.

#include <gtest/gtest.h>

#include "fakes/display_sleep/recording_display_sleep.hpp"
#include "fakes/windows/memory_windows.hpp"
#include "main/command_gate.hpp"
#include "main/startup.hpp"
#include "support/recording_events.hpp"
#include "support/temp_dir.hpp"
#include "support/test_platform.hpp"
#include "utility/caffeinate/caffeinate_tray.hpp"
#include "utility/clock.hpp"
#include "utility/status_item/status_item.hpp"
#include "utility/utility_state.hpp"

namespace kova_desktop::testing {
namespace {

using utility::CaffeinateSession;
using utility::caffeinate_clock_now;
using utility::refresh_caffeinate_tray;

// Runs the whole application against recorders: events_ keeps what it emits, windows_ what it
// shows, desktop_ the holds it has. The tests drive it through commands and menu events, or change
// its state directly, then read the recorders.
class CaffeinateTest : public ::testing::Test {
protected:
    // The states have to be registered before setup_headless runs and before state() looks one up.
    // The launcher is switched on here because Caffeinate's command refuses requests without it,
    // so a test about the refusal switches it off again.
    CaffeinateTest()
        : app_(runtime_, AppPaths{data_.path() / "data", data_.path() / "config"}, events_, windows_, platform()) {
        register_early_states(app_);
        register_shell_states(app_);
        EXPECT_TRUE(setup_headless(app_).ok());
        state().launcher_enabled = true;
    }

    // The application gets the same recorder the test keeps in desktop_, so holds taken by a
    // command can be seen from the test.
    native::Platform platform() {
        auto platform = test_platform();
        platform.display_sleep = desktop_;
        return platform;
    }

    utility::UtilityState& state() { return *app_.state<utility::UtilityState>(); }

    // The label names the window the call comes from. A payload that does not parse comes back as
    // an error outcome and the command is not run.
    CommandOutcome call(const std::string& command, const std::string& payload, const std::string& label = "launcher") {
        auto parsed = json::parse_payload(payload);
        if (!parsed) return CommandError::sentence(parsed.error().message);
        return call_and_wait(app_, CommandCall{command, CommandPayload(std::move(parsed).value()), label, nullptr});
    }
    // The input is JSON text pasted into the payload unchanged: {"action":"stop"} is sent as
    // {"input":{"action":"stop"}}. This lets a test send fields and numbers that a typed request
    // could not hold.
    CommandOutcome caffeinate(const std::string& input, const std::string& label = "launcher") {
        return call("launcher_caffeinate", R"({"input":)" + input + "}", label);
    }

    // Moves the running session's end to `ms` from now.
    void ends_in(std::int64_t ms) {
        // The application reads the real clock, so the tests shift the deadline instead of the
        // time. A negative value puts the end in the past. The lock is held only within this
        // function, so the refresh that follows can take it.
        auto locked = state().caffeinate.lock();
        (*locked)->session.deadline_ms = caffeinate_clock_now().monotonic_ms + ms;
    }

    // An id missing from the map throws, so a false result means the item was explicitly hidden.
    bool shown(const std::string& id) { return windows_.shown.at(id); }
    // Reading the error throws unless its value is a JSON string, so this suits commands whose
    // errors are plain sentences.
    std::string text(const CommandOutcome& outcome) { return outcome.ok() ? "" : outcome.error().value.get<std::string>(); }

    // The order of these members matters. app_ is built from the ones above it, and platform()
    // reads desktop_ while app_ is being built, so app_ has to stay last. It is then also
    // destroyed first, while the things it refers to still exist.
    TempDir data_;
    runtime::Runtime runtime_;
    RecordingEvents events_;
    MemoryWindows windows_;
    std::shared_ptr<RecordingDisplaySleep> desktop_ = std::make_shared<RecordingDisplaySleep>();
    App app_;
};

TEST_F(CaffeinateTest, TheLauncherStartsChecksAndStops) {
    // An object whose endsAt is null is a running session without an end. A bare null, as after
    // the stop below, means that no session runs.
    EXPECT_EQ(caffeinate(R"({"action":"start"})").json(), Json({{"endsAt", nullptr}}));
    // Zero seconds means the same as leaving the seconds out: until stopped.
    EXPECT_EQ(caffeinate(R"({"action":"start","seconds":0})").json(), Json({{"endsAt", nullptr}}));
    auto timed = caffeinate(R"({"action":"start","seconds":90})");
    ASSERT_TRUE(timed.ok()) << text(timed);
    // endsAt is a wall time in milliseconds, so subtracting the present leaves the time to go. The
    // two seconds of tolerance cover the time the calls themselves take.
    auto ends = timed.json()["endsAt"].get<std::int64_t>() - utility::now_ms();
    EXPECT_NEAR(static_cast<double>(ends), 90'000, 2'000);
    // Three starts have been made by now, yet one hold remains, because each start replaces the
    // session before it.
    EXPECT_EQ(desktop_->held().size(), 1u);
    EXPECT_EQ(caffeinate(R"({"action":"stop"})").json(), Json(nullptr));
    EXPECT_EQ(caffeinate(R"({"action":"status"})").json(), Json(nullptr));
    EXPECT_TRUE(desktop_->held().empty());
}

TEST_F(CaffeinateTest, OnlyTheEnabledLauncherMayAndRequestsAreStrict) {
    const std::string refused = "Enable the Kova launcher to use Caffeinate.";
    EXPECT_EQ(text(caffeinate(R"({"action":"start"})", "chat")), refused);
    // Each input breaks one rule: an unknown field, an unknown action, seconds on a stop, a
    // negative number, and 4294967296, which is one more than a 32-bit unsigned number can hold.
    for (const char* input : {R"({"action":"start","minutes":5})", R"({"action":"nap"})", R"({"action":"stop","seconds":1})",
                              R"({"action":"start","seconds":-1})", R"({"action":"start","seconds":4294967296})"})
        EXPECT_NE(text(caffeinate(input)), "") << input;
    EXPECT_TRUE(desktop_->held().empty());
    state().launcher_enabled = false;
    // Even asking for the status is refused while the launcher is off.
    EXPECT_EQ(text(caffeinate(R"({"action":"status"})")), refused);
    // A poisoned lock makes the next attempt to take it fail. The launcher is switched on again
    // before the request, or the refusal above would answer first and the lock would not be
    // reached.
    state().caffeinate.poison();
    state().launcher_enabled = true;
    EXPECT_EQ(text(caffeinate(R"({"action":"status"})")), "Caffeinate lock");
}

TEST_F(CaffeinateTest, TurningTheLauncherOffEndsTheSession) {
    ASSERT_TRUE(caffeinate(R"({"action":"start"})").ok());
    ASSERT_EQ(desktop_->held().size(), 1u);
    // Saves the setting through its command, called from the main window. Writing launcher_enabled
    // directly, as other tests do, would not test that saving it ends the session.
    auto saved = call("utility_update_settings", R"({"input":{"launcherEnabled":false}})", "main");
    ASSERT_TRUE(saved.ok()) << text(saved);
    EXPECT_TRUE(desktop_->held().empty());
    EXPECT_EQ(state().caffeinate.lock().value()->session.kind, CaffeinateSession::Kind::off);
}

TEST_F(CaffeinateTest, TheMenuStartsFirstAndFollowsTheSession) {
    ASSERT_TRUE(windows_.status_item);
    // A running recording's stop item heads the menu; Caffeinate's come next.
    const auto& all = windows_.status_item->entries;
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all[0].id, "capture-stop");
    // Leaves out the recording's stop item, so that index 0 is Caffeinate's first entry.
    const std::vector entries(all.begin() + 1, all.end());
    ASSERT_GE(entries.size(), 3u);
    EXPECT_EQ(entries[0].id, "caffeinate-status");
    // The status entry only shows text, so it is disabled as well as hidden until a session runs.
    EXPECT_FALSE(entries[0].visible);
    EXPECT_FALSE(entries[0].enabled);
    EXPECT_EQ(entries[1].id, "caffeinate-stop");
    EXPECT_FALSE(entries[1].visible);
    EXPECT_EQ(entries[2].id, "caffeinate-start");
    EXPECT_EQ(entries[2].label, "Start Caffeinate");
    EXPECT_TRUE(entries[2].visible);

    // The first refresh draws the icon once even though no session runs, which gives the later
    // picture counts their starting point of one.
    refresh_caffeinate_tray(app_);
    EXPECT_EQ(windows_.status_tooltip, "Kova · Caffeinate off");
    ASSERT_EQ(windows_.pictures.size(), 1u);
    EXPECT_EQ(windows_.pictures[0].name, "");

    // Started from the menu: one session until stopped, the event, the icon.
    utility::handle_utility_menu_event(app_, "caffeinate-start");
    // No refresh is called between the menu event and these checks, so the handler itself has to
    // update the tooltip, the menu and the icon.
    EXPECT_EQ(events_.named("utility-caffeinate-changed").size(), 1u);
    EXPECT_EQ(desktop_->held().size(), 1u);
    EXPECT_EQ(windows_.status_tooltip, "Kova · Keeping your Mac awake until you stop");
    EXPECT_EQ(windows_.texts.at("caffeinate-status"), "Keeping your Mac awake until you stop");
    EXPECT_FALSE(shown("caffeinate-start"));
    EXPECT_TRUE(shown("caffeinate-status"));
    EXPECT_TRUE(shown("caffeinate-stop"));
    ASSERT_EQ(windows_.pictures.size(), 2u);
    EXPECT_EQ(windows_.pictures[1].name, "kova-caffeinate-symbolic");
    EXPECT_TRUE(windows_.pictures[1].symbolic);

    // Nothing changed: nothing is drawn again.
    refresh_caffeinate_tray(app_);
    EXPECT_EQ(windows_.pictures.size(), 2u);

    utility::handle_utility_menu_event(app_, "caffeinate-stop");
    EXPECT_EQ(events_.named("utility-caffeinate-changed").size(), 2u);
    EXPECT_TRUE(desktop_->held().empty());
    EXPECT_TRUE(shown("caffeinate-start"));
    EXPECT_FALSE(shown("caffeinate-status"));
    EXPECT_FALSE(shown("caffeinate-stop"));
    EXPECT_EQ(windows_.pictures.back().name, "");
    EXPECT_EQ(windows_.status_tooltip, "Kova · Caffeinate off");
}

TEST_F(CaffeinateTest, ATimedSessionCountsDownItsMinutesAndEndsOnATick) {
    ASSERT_TRUE(caffeinate(R"({"action":"start","seconds":90})").ok());
    refresh_caffeinate_tray(app_);
    // A part of a minute counts as a whole one: 90 seconds are a minute and a half and show as 2,
    // and 30 seconds show as 1.
    EXPECT_EQ(windows_.texts.at("caffeinate-status"), "Keeping your Mac awake for 2 more minutes");
    // Counted after the refresh has drawn the running session's icon, so that any further drawing
    // during the countdown would show.
    const auto pictures = windows_.pictures.size();
    struct Case {
        std::int64_t left_ms;
        std::string text;
    };
    for (const auto& c : {Case{60'001, "Keeping your Mac awake for 2 more minutes"},
                          Case{60'000 - 200, "Keeping your Mac awake for 1 more minute"},
                          Case{30'000, "Keeping your Mac awake for 1 more minute"}}) {
        ends_in(c.left_ms);
        refresh_caffeinate_tray(app_);
        EXPECT_EQ(windows_.texts.at("caffeinate-status"), c.text) << c.left_ms;
        EXPECT_EQ(windows_.status_tooltip, "Kova · " + c.text);
    }
    // The countdown never redraws the icon.
    EXPECT_EQ(windows_.pictures.size(), pictures);

    // The menu's start keeps the timed session.
    utility::handle_utility_menu_event(app_, "caffeinate-start");
    EXPECT_EQ(state().caffeinate.lock().value()->session.kind, CaffeinateSession::Kind::until);
    // The count covers the whole test: the launcher's start and the menu's start together account
    // for one event.
    EXPECT_EQ(events_.named("utility-caffeinate-changed").size(), 1u);

    // The end now lies one millisecond in the past. The refresh notices this, releases the hold
    // and brings back the start item without any stop request.
    ends_in(-1);
    refresh_caffeinate_tray(app_);
    EXPECT_TRUE(desktop_->held().empty());
    EXPECT_TRUE(shown("caffeinate-start"));
    EXPECT_EQ(windows_.pictures.back().name, "");
    EXPECT_EQ(caffeinate(R"({"action":"status"})").json(), Json(nullptr));
}

TEST_F(CaffeinateTest, AStyleChangeRedrawsOnlyARunningSession) {
    refresh_caffeinate_tray(app_);
    const auto drawn = windows_.pictures.size();
    // The lock lasts only to the end of this statement, so the refresh on the next line can take
    // it. The style is stored even while no session runs and is used by the next one.
    state().caffeinate.lock().value()->icon_style = utility::IconStyle::goldenChick;
    refresh_caffeinate_tray(app_);
    EXPECT_EQ(windows_.pictures.size(), drawn);
    ASSERT_TRUE(caffeinate(R"({"action":"start"})").ok());
    refresh_caffeinate_tray(app_);
    EXPECT_EQ(windows_.pictures.back().name, "kova-caffeinate-golden-chick");
    // This style has separate drawings for light and dark surroundings.
    EXPECT_NE(windows_.pictures.back().light_svg, windows_.pictures.back().dark_svg);
    // The session is already running here, so the changed style alone is enough to cause a new
    // drawing.
    state().caffeinate.lock().value()->icon_style = utility::IconStyle::fullColor;
    refresh_caffeinate_tray(app_);
    EXPECT_EQ(windows_.pictures.back().name, "kova-caffeinate-full-color");
}

TEST_F(CaffeinateTest, WhileTheLauncherIsOffTheMenuStartIsGreyedAndRefused) {
    state().launcher_enabled = false;
    refresh_caffeinate_tray(app_);
    EXPECT_EQ(windows_.status_tooltip, "Kova · Caffeinate off · Launcher disabled");
    EXPECT_FALSE(windows_.enabled.at("caffeinate-start"));
    // Calls the handler directly, past the greyed item. The refusal has to come from the handler
    // and not only from the menu's appearance.
    utility::handle_utility_menu_event(app_, "caffeinate-start");
    ASSERT_FALSE(windows_.messages.empty());
    EXPECT_EQ(windows_.messages.back(), std::make_pair(std::string("Caffeinate"), std::string("Enable the Kova launcher to use Caffeinate.")));
    EXPECT_TRUE(desktop_->held().empty());
    state().launcher_enabled = true;
    refresh_caffeinate_tray(app_);
    EXPECT_TRUE(windows_.enabled.at("caffeinate-start"));
    EXPECT_EQ(windows_.status_tooltip, "Kova · Caffeinate off");
}

TEST_F(CaffeinateTest, ARefusedHoldFromTheMenuIsShownAndAFailedDrawingIsTriedAgain) {
    desktop_->refuse_with("org.freedesktop.DBus.Error.ServiceUnknown");
    utility::handle_utility_menu_event(app_, "caffeinate-start");
    // A menu click has no caller to return an error to, so the failure is shown as a message, and
    // no change event is sent because no session began.
    EXPECT_EQ(windows_.messages.back().second, "macOS could not start Caffeinate (org.freedesktop.DBus.Error.ServiceUnknown)");
    EXPECT_TRUE(events_.named("utility-caffeinate-changed").empty());

    // The desktop has to grant holds again from here, or the start below would fail before any
    // drawing is tried.
    desktop_->refuse_with("");
    windows_.refuse_pictures = true;
    ASSERT_TRUE(caffeinate(R"({"action":"start"})").ok());
    refresh_caffeinate_tray(app_);
    // The session runs, but the failed drawing keeps the tooltip from moving on. The refresh must
    // not count this state as drawn, or the next one would find nothing changed and skip it.
    EXPECT_NE(windows_.status_tooltip, "Kova · Keeping your Mac awake until you stop");
    windows_.refuse_pictures = false;
    refresh_caffeinate_tray(app_);
    EXPECT_EQ(windows_.status_tooltip, "Kova · Keeping your Mac awake until you stop");
}

}  // namespace
}  // namespace kova_desktop::testing
