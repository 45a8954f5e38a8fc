#pragma once
// Threads for work that blocks: SQLite, files, the keyring, child processes,
// network transfers. The pool grows on demand up to a cap, so a long stream
// never starves a short job; idle threads park until work comes.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace kova_desktop::runtime {

class BlockingPool {
public:
    explicit BlockingPool(std::size_t max_threads = 256);
    ~BlockingPool();

    BlockingPool(const BlockingPool&) = delete;
    BlockingPool& operator=(const BlockingPool&) = delete;

    void spawn(std::function<void()> job);

    // Waits until every queued and running job has finished.
    void wait_idle();

    // Lets the queued and running jobs finish, including jobs they spawn,
    // and ends the threads. The destructor does it too; the application
    // calls it while the states those jobs use are still alive.
    void shut_down();

private:
    void worker();

    std::mutex mutex_;
    std::condition_variable work_ready_;
    std::condition_variable idle_;
    std::deque<std::function<void()>> jobs_;
    std::vector<std::thread> threads_;
    std::size_t max_threads_;
    std::size_t idle_threads_ = 0;
    std::size_t running_ = 0;
    bool stopping_ = false;
};

}  // namespace kova_desktop::runtime
