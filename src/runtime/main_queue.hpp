#pragma once
// Work for the main thread. Under the desktop shell the GTK loop drains the
// queue (the shell installs a wake-up that schedules a drain); headless runs
// drain it themselves.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace kova_desktop::runtime {

class MainQueue {
public:
    using Job = std::function<void()>;

    MainQueue() : owner_(std::this_thread::get_id()) {}

    // Queues a job; never runs it inline, so a caller may hold its own locks.
    void post(Job job);

    // Runs every job queued so far on the calling thread; answers how many ran.
    std::size_t run_pending();

    // Runs jobs as they come until `done` answers true (checked after each job
    // and after each wake-up). Headless runs use this as their event loop.
    void run_until(const std::function<bool()>& done);

    // Wakes a `run_until` so that it checks its condition again.
    void wake();

    // The GTK loop installs this to be told when work arrives.
    void set_wakeup(std::function<void()> wakeup);

    bool on_main_thread() const { return std::this_thread::get_id() == owner_; }
    void adopt_current_thread() { owner_ = std::this_thread::get_id(); }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Job> jobs_;
    std::function<void()> wakeup_;
    std::thread::id owner_;
    std::uint64_t wakeups_ = 0;
};

}  // namespace kova_desktop::runtime
