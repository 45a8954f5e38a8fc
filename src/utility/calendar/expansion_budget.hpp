#pragma once
// What one read of calendar files may spend stepping through repeat rules:
// a number of steps, a time, and the reader's stop signal (the command that
// waits for the read gave up, or the application quits). A hostile file can
// ask for a series of every second for centuries; the read ends within these
// bounds whatever the files hold. Each file also has its own share of the
// steps, so a file that spends its share is left out alone and the files
// read after it still get theirs.

#include <chrono>
#include <cstddef>

#include "runtime/stop_signal.hpp"

namespace kova_desktop::utility::calendar {

class ExpansionBudget {
public:
    using Clock = std::chrono::steady_clock;

    // A read of every calendar: two million steps (a few seconds), ten seconds.
    static constexpr std::size_t kSteps = 2'000'000;
    static constexpr std::chrono::seconds kTime{10};
    // One file's share: far more than years of a daily series take.
    static constexpr std::size_t kFileSteps = 200'000;

    explicit ExpansionBudget(const runtime::StopSignal* stop = nullptr, std::size_t steps = kSteps,
                             Clock::duration time = kTime)
        : stop_(stop), steps_left_(steps), deadline_(Clock::now() + time) {}

    // Gives the next file its own share of the steps (the first file has
    // its share from the start).
    void begin_file(std::size_t steps = kFileSteps) { file_steps_left_ = steps; }

    // Takes one step; false once the current file's share is spent (until
    // the next file begins), and once the read's steps or time are spent or
    // the reader was stopped, from then on.
    bool step() {
        if (spent_) return false;
        if (file_steps_left_ == 0) return false;
        if (steps_left_ == 0) return spend();
        --steps_left_;
        --file_steps_left_;
        // Looked at on every step: one step of a rule that rarely matches
        // can take libical a noticeable time.
        if (Clock::now() >= deadline_ || (stop_ && stop_->triggered())) return spend();
        return true;
    }
    bool spent() const { return spent_; }

private:
    bool spend() {
        spent_ = true;
        return false;
    }
    const runtime::StopSignal* stop_;
    std::size_t steps_left_;
    std::size_t file_steps_left_ = kFileSteps;
    Clock::time_point deadline_;
    bool spent_ = false;
};

}  // namespace kova_desktop::utility::calendar
