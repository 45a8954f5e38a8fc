// Caffeinate's sessions against a recording display-sleep service, on clocks
// the test sets.

#include <gtest/gtest.h>

#include "fakes/display_sleep/recording_display_sleep.hpp"
#include "utility/caffeinate/caffeinate_state.hpp"

namespace kova_desktop::utility {
namespace {

using Action = CaffeinateRequest::Action;
using testing::RecordingDisplaySleep;

// The two clocks start far apart, so a monotonic time used where a wall time belongs gives a
// plainly wrong number.
constexpr CaffeinateClock kStart{1'000'000, 1'700'000'000'000};

// Moves both clocks by the same amount, as ordinary passing time does. A test that needs them to
// disagree builds its own CaffeinateClock.
CaffeinateClock later(std::int64_t ms) { return {kStart.monotonic_ms + ms, kStart.wall_ms + ms}; }

// One session state and one recording desktop for each test. No time passes between calls: each
// ask carries its own clock, and one that leaves it out happens at kStart again, even after a call
// made with later().
struct Caffeinate {
    CaffeinateState state{IconStyle::monochrome};
    RecordingDisplaySleep desktop;
    Result<CaffeinateStatus> ask(Action action, std::uint32_t seconds = 0, CaffeinateClock now = kStart) {
        return caffeinate_request(state, desktop, {action, seconds}, now);
    }
};

TEST(CaffeinateSessions, UntilStoppedHoldsUntilTheStop) {
    Caffeinate c;
    auto started = c.ask(Action::start);
    ASSERT_TRUE(started);
    EXPECT_TRUE(started->on);
    EXPECT_FALSE(started->ends_at);
    EXPECT_EQ(c.desktop.held(), std::vector<std::uint32_t>{1});
    // 86'400'000 ms is a full day, so a session without an end time is not cut off by some hidden
    // limit.
    EXPECT_TRUE(c.ask(Action::status, 0, later(86'400'000))->on);
    EXPECT_FALSE(c.ask(Action::stop)->on);
    EXPECT_TRUE(c.desktop.held().empty());
    EXPECT_FALSE(c.ask(Action::status)->on);
    // A second stop releases nothing more.
    EXPECT_FALSE(c.ask(Action::stop)->on);
    EXPECT_EQ(c.desktop.released(), std::vector<std::uint32_t>{1});
}

TEST(CaffeinateSessions, ATimedSessionEndsOnTimeAndReleasesItsHold) {
    Caffeinate c;
    auto started = c.ask(Action::start, 90);
    ASSERT_TRUE(started);
    EXPECT_EQ(started->ends_at, kStart.wall_ms + 90'000);
    // The end time follows the wall clock as it is when asked.
    CaffeinateClock moved{kStart.monotonic_ms + 10'000, kStart.wall_ms + 70'000};
    // Ten of the 90 seconds have passed on the monotonic clock, which leaves 80'000 ms. Added to a
    // wall clock that has jumped 70'000 ms ahead, that gives an end 150'000 ms after the start.
    EXPECT_EQ(c.ask(Action::status, 0, moved)->ends_at, kStart.wall_ms + 70'000 + 80'000);
    // One millisecond is left here. At exactly 90'000 the session counts as ended, and the status
    // request itself releases the hold and sets the state to off.
    EXPECT_TRUE(c.ask(Action::status, 0, later(89'999))->on);
    EXPECT_EQ(c.desktop.held().size(), 1u);
    EXPECT_FALSE(c.ask(Action::status, 0, later(90'000))->on);
    EXPECT_TRUE(c.desktop.held().empty());
    EXPECT_EQ(c.state.session.kind, CaffeinateSession::Kind::off);
}

TEST(CaffeinateSessions, ANewStartReplacesTheSessionWithoutAGap) {
    Caffeinate c;
    ASSERT_TRUE(c.ask(Action::start, 600));
    auto replaced = c.ask(Action::start, 0, later(1000));
    ASSERT_TRUE(replaced);
    EXPECT_TRUE(replaced->on);
    EXPECT_FALSE(replaced->ends_at);
    // The lists show the result, not the order of the two calls. That the new hold is asked for
    // first shows in the refusal test below, where hold 1 outlives a failed start.
    EXPECT_EQ(c.desktop.held(), std::vector<std::uint32_t>{2});
    EXPECT_EQ(c.desktop.released(), std::vector<std::uint32_t>{1});
}

TEST(CaffeinateSessions, ARefusedHoldFailsTheStartAndChangesNothing) {
    Caffeinate c;
    ASSERT_TRUE(c.ask(Action::start, 60));
    // Refusing begins after hold 1 is granted, so just the replacement fails.
    c.desktop.refuse_with("org.freedesktop.DBus.Error.AccessDenied");
    auto refused = c.ask(Action::start);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "macOS could not start Caffeinate (org.freedesktop.DBus.Error.AccessDenied)");
    EXPECT_EQ(c.state.session.kind, CaffeinateSession::Kind::until);
    EXPECT_EQ(c.desktop.held(), std::vector<std::uint32_t>{1});
    EXPECT_EQ(c.ask(Action::status)->ends_at, kStart.wall_ms + 60'000);

    Caffeinate off;
    off.desktop.refuse_with("no session bus");
    EXPECT_FALSE(start_caffeinate(off.state, off.desktop, kStart.monotonic_ms));
    EXPECT_EQ(off.state.session.kind, CaffeinateSession::Kind::off);
}

TEST(CaffeinateSessions, TheMenusStartKeepsARunningSession) {
    Caffeinate c;
    ASSERT_TRUE(c.ask(Action::start, 120));
    // Keeping the running session still counts as success. This entry point takes only the
    // monotonic time, since it reports no end time.
    ASSERT_TRUE(start_caffeinate(c.state, c.desktop, later(1000).monotonic_ms));
    EXPECT_EQ(c.state.session.kind, CaffeinateSession::Kind::until);
    EXPECT_EQ(c.desktop.held(), std::vector<std::uint32_t>{1});
    // An ended one is released first, then one until stopped begins.
    ASSERT_TRUE(start_caffeinate(c.state, c.desktop, later(120'000).monotonic_ms));
    // At 120'000 ms the 120-second session has reached its deadline, so it no longer counts as
    // running.
    EXPECT_EQ(c.state.session.kind, CaffeinateSession::Kind::until_stopped);
    EXPECT_EQ(c.desktop.held(), std::vector<std::uint32_t>{2});
    ASSERT_TRUE(start_caffeinate(c.state, c.desktop, later(500'000).monotonic_ms));
    EXPECT_EQ(c.desktop.held(), std::vector<std::uint32_t>{2});
}

}  // namespace
}  // namespace kova_desktop::utility
