#include "runtime/main_queue.hpp"

namespace kova_desktop::runtime {

void MainQueue::post(Job job) {
    std::function<void()> wakeup;
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
        wakeup = wakeup_;
    }
    ready_.notify_all();
    if (wakeup) wakeup();
}

std::size_t MainQueue::run_pending() {
    std::deque<Job> batch;
    {
        std::lock_guard lock(mutex_);
        batch.swap(jobs_);
    }
    for (auto& job : batch) job();
    return batch.size();
}

void MainQueue::run_until(const std::function<bool()>& done) {
    while (true) {
        // Read before checking, so a wake-up between the check and the wait
        // still ends the wait. Each waiter compares with what it saw instead
        // of clearing a shared flag: two threads draining at once (a test
        // calling a command from a second thread) must not take each other's
        // wake-up.
        std::uint64_t seen;
        {
            std::lock_guard lock(mutex_);
            seen = wakeups_;
        }
        run_pending();
        if (done()) return;
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return !jobs_.empty() || wakeups_ != seen; });
    }
}

void MainQueue::wake() {
    {
        std::lock_guard lock(mutex_);
        ++wakeups_;
    }
    ready_.notify_all();
}

void MainQueue::set_wakeup(std::function<void()> wakeup) {
    std::lock_guard lock(mutex_);
    wakeup_ = std::move(wakeup);
}

}  // namespace kova_desktop::runtime
