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

private:
    MainQueue main_;
    TaskPool tasks_;
    BlockingPool blocking_;
};

}  // namespace kova_desktop::runtime
