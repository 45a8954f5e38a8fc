/*
 * Starts, reports and ends the one display-sleep hold behind a session. No timer runs here: a
 * timed session ends when a call passes in a monotonic time at or past its deadline, so callers
 * have to come back for that. The hold number means something only while the session kind is not
 * off, and the two are changed together.
 */
#include "utility/caffeinate/caffeinate_state.hpp"

#include <time.h>

#include <string>

#include "utility/clock.hpp"

namespace kova_desktop::utility {
namespace {

using Kind = CaffeinateSession::Kind;

// The desktop's refusal, in the sentence users see for it.
Error refused(const Error& detail) { return Error("macOS could not start Caffeinate (" + detail.message + ")"); }

CaffeinateStatus status_of(CaffeinateState& state, native::DisplaySleepInhibitor& inhibitor, CaffeinateClock now) {
    // Comes first so that the time left, worked out below, is above zero.
    if (end_expired_caffeinate(state, inhibitor, now.monotonic_ms)) return {};
    switch (state.session.kind) {
    case Kind::off:
        return {};
    case Kind::until_stopped:
        return {true, std::nullopt};
    case Kind::until:
        break;
    }
    // With a deadline of 100,000, a monotonic time of 40,000 and a wall time of 1,000,000, 60,000
    // ms are left and the end shown is 1,060,000. Setting the wall clock moves the end shown, not
    // the length of the session.
    std::int64_t left = state.session.deadline_ms - now.monotonic_ms;
    return {true, static_cast<std::uint64_t>(left + now.wall_ms)};
}

}  // namespace

CaffeinateClock caffeinate_clock_now() {
    timespec raw{};
    ::clock_gettime(CLOCK_MONOTONIC_RAW, &raw);
    return {static_cast<std::int64_t>(raw.tv_sec) * 1000 + raw.tv_nsec / 1'000'000, now_ms()};
}

bool caffeinate_expired(const CaffeinateState& state, std::int64_t monotonic_ms) {
    return state.session.kind == Kind::until && state.session.deadline_ms <= monotonic_ms;
}

void release_caffeinate(CaffeinateState& state, native::DisplaySleepInhibitor& inhibitor) {
    // Without a session there is no hold to give back, so a repeated stop does nothing.
    if (state.session.kind != Kind::off) inhibitor.release(state.hold);
    state.session = {};
    state.hold = 0;
}

bool end_expired_caffeinate(CaffeinateState& state, native::DisplaySleepInhibitor& inhibitor, std::int64_t monotonic_ms) {
    if (!caffeinate_expired(state, monotonic_ms)) return false;
    release_caffeinate(state, inhibitor);
    return true;
}

Result<CaffeinateStatus> caffeinate_request(CaffeinateState& state, native::DisplaySleepInhibitor& inhibitor,
                                            const CaffeinateRequest& request, CaffeinateClock now) {
    switch (request.action) {
    case CaffeinateRequest::Action::stop:
        release_caffeinate(state, inhibitor);
        return CaffeinateStatus{};
    case CaffeinateRequest::Action::status:
        return status_of(state, inhibitor, now);
    case CaffeinateRequest::Action::start:
        break;
    }
    auto held = inhibitor.hold();
    // A refused hold returns before any state changes, so a session already running goes on as it
    // was.
    if (!held) return refused(held.error());
    // The new hold exists before the old one goes: the display never gets a
    // moment to sleep in between.
    if (state.session.kind != Kind::off) inhibitor.release(state.hold);
    state.hold = *held;
    // Widened to 64 bits before the multiplication: from 4,294,968 seconds on, the milliseconds no
    // longer fit in 32 bits.
    state.session = request.seconds > 0
                        ? CaffeinateSession{Kind::until, now.monotonic_ms + std::int64_t{request.seconds} * 1000}
                        : CaffeinateSession{Kind::until_stopped, 0};
    return status_of(state, inhibitor, now);
}

Status start_caffeinate(CaffeinateState& state, native::DisplaySleepInhibitor& inhibitor, std::int64_t monotonic_ms) {
    // A timed session past its deadline still has the kind `until`; without this step the next
    // line would take it for a running one and start nothing.
    end_expired_caffeinate(state, inhibitor, monotonic_ms);
    if (state.session.kind != Kind::off) return {};
    auto held = inhibitor.hold();
    if (!held) return refused(held.error());
    state.hold = *held;
    state.session = {Kind::until_stopped, 0};
    return {};
}

}  // namespace kova_desktop::utility
