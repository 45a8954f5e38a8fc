#pragma once
// Caffeinate: keeping the display awake for a number of seconds or until
// the user stops it, through one display-sleep hold. The state lives in
// memory only, behind "Caffeinate lock"; every operation here expects the
// caller to hold that lock.

#include <cstdint>
#include <optional>

#include "core/result.hpp"
#include "native/display_sleep.hpp"
#include "utility/settings/icon_style.hpp"

namespace kova_desktop::utility {

struct CaffeinateSession {
    enum class Kind { off, until_stopped, until };
    Kind kind = Kind::off;
    // For `until`: monotonic milliseconds at which the session ends.
    std::int64_t deadline_ms = 0;
};

// What the status item last showed.
struct TrayStatus {
    enum class Kind { until_stopped, timed, launcher_disabled, off };
    Kind kind = Kind::off;
    std::uint64_t minutes = 0;
    IconStyle style = IconStyle::monochrome;
    bool running() const { return kind == Kind::until_stopped || kind == Kind::timed; }
};

struct CaffeinateState {
    explicit CaffeinateState(IconStyle style) : icon_style(style) {}
    CaffeinateSession session;
    // The display-sleep hold of the running session.
    std::uint32_t hold = 0;
    IconStyle icon_style;
    std::optional<TrayStatus> shown;
};

// The two clocks a session is measured on: the monotonic one for deadlines
// (milliseconds of CLOCK_MONOTONIC_RAW) and the wall clock for the end time
// the front end shows (milliseconds since 1970, 0 before it).
struct CaffeinateClock {
    std::int64_t monotonic_ms = 0;
    std::int64_t wall_ms = 0;
};
CaffeinateClock caffeinate_clock_now();

struct CaffeinateRequest {
    enum class Action { status, start, stop };
    Action action = Action::status;
    std::uint32_t seconds = 0;  // start: 0 means until stopped
};

// Off: nothing. Running: the end time in wall-clock milliseconds, or nothing
// for a session until stopped.
struct CaffeinateStatus {
    bool on = false;
    std::optional<std::uint64_t> ends_at;
};

bool caffeinate_expired(const CaffeinateState& state, std::int64_t monotonic_ms);
// Releases the hold of a running session and sets off.
void release_caffeinate(CaffeinateState& state, native::DisplaySleepInhibitor& inhibitor);
// Releases a timed session whose end has come; true when it did.
bool end_expired_caffeinate(CaffeinateState& state, native::DisplaySleepInhibitor& inhibitor, std::int64_t monotonic_ms);

Result<CaffeinateStatus> caffeinate_request(CaffeinateState& state, native::DisplaySleepInhibitor& inhibitor,
                                            const CaffeinateRequest& request, CaffeinateClock now);
// The menu's start: a running session goes on unchanged; otherwise one until
// stopped.
Status start_caffeinate(CaffeinateState& state, native::DisplaySleepInhibitor& inhibitor, std::int64_t monotonic_ms);

}  // namespace kova_desktop::utility
