#pragma once
// Threads for work that blocks: SQLite, files, the keyring, child processes,
// network transfers. The pool grows on demand up to its ceiling, so a long
// stream never starves a short job; past the ceiling jobs queue until a
// thread is free. A thread left without work for the idle limit ends.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace kova_desktop::runtime {

class BlockingPool {
public:
    static constexpr std::size_t kCeiling = 256;
    static constexpr std::chrono::milliseconds kIdleLimit{10'000};

    explicit BlockingPool(std::size_t max_threads = kCeiling, std::chrono::milliseconds idle_limit = kIdleLimit);
    ~BlockingPool();

    BlockingPool(const BlockingPool&) = delete;
    BlockingPool& operator=(const BlockingPool&) = delete;

    void spawn(std::function<void()> job);

    // Waits until every queued and running job has finished.
    void wait_idle();

    // The threads that exist now, busy or idle.
    std::size_t thread_count();

    // Lets the queued and running jobs finish, including jobs they spawn,
    // and ends the threads. The destructor does it too; the application
    // calls it while the states those jobs use are still alive.
    void shut_down();

private:
    void worker();
    // Under the lock: hands the calling thread's handle to `ended_`.
    void retire_current_thread();

    std::mutex mutex_;
    std::condition_variable work_ready_;
    std::condition_variable idle_;
    std::deque<std::function<void()>> jobs_;
    std::map<std::thread::id, std::thread> threads_;
    // Threads that ended for lack of work, joined by the next spawn or the shut-down.
    std::vector<std::thread> ended_;
    std::size_t max_threads_;
    std::chrono::milliseconds idle_limit_;
    std::size_t idle_threads_ = 0;
    std::size_t running_ = 0;
    bool stopping_ = false;
};

}  // namespace kova_desktop::runtime
