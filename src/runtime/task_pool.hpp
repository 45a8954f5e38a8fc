#pragma once
// The asynchronous runtime's task pool and its timers. Asio stays behind this
// interface so that only one translation unit pays for its headers.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

namespace kova_desktop::runtime {

class TimerHandle {
public:
    TimerHandle() = default;
    explicit TimerHandle(std::shared_ptr<void> timer) : timer_(std::move(timer)) {}
    // Cancels the timer if it has not fired; harmless afterwards.
    void cancel();

private:
    std::shared_ptr<void> timer_;
};

class TaskPool {
public:
    explicit TaskPool(std::size_t threads);
    ~TaskPool();

    TaskPool(const TaskPool&) = delete;
    TaskPool& operator=(const TaskPool&) = delete;

    // Short, non-blocking work. Anything that waits belongs on the blocking pool.
    void post(std::function<void()> job);

    // Runs `job` on the pool once `delay` has passed, unless cancelled first.
    TimerHandle after(std::chrono::milliseconds delay, std::function<void()> job);

    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace kova_desktop::runtime
