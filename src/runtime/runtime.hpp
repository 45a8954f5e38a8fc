#pragma once
// The process's runtime: the main-thread queue, the task pool with its timers
// and the blocking pool. One instance lives as long as the application.

#include <algorithm>
#include <thread>

#include "runtime/blocking_pool.hpp"
#include "runtime/main_queue.hpp"
#include "runtime/task_pool.hpp"

namespace kova_desktop::runtime {

class Runtime {
public:
    Runtime() : tasks_(std::max(2u, std::thread::hardware_concurrency())) {}

    MainQueue& main() { return main_; }
    TaskPool& tasks() { return tasks_; }
    BlockingPool& blocking() { return blocking_; }

    // Ends the timers and lets the background jobs finish, while what they
    // hold on to still exists.
    void shut_down() {
        tasks_.stop();
        blocking_.shut_down();
    }

private:
    MainQueue main_;
    TaskPool tasks_;
    BlockingPool blocking_;
};

}  // namespace kova_desktop::runtime
