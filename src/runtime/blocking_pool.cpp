/*
 * Runs queued jobs on threads started on demand, up to a limit, and retires a thread that has
 * waited too long for work. One mutex guards the queue, the counters and both thread lists, and is
 * released while a job runs. A thread cannot join itself, so a retiring worker moves its handle
 * from `threads_` to `ended_`, where the next `spawn` or `shut_down` joins it.
 */
#include "runtime/blocking_pool.hpp"

#include <cstdio>
#include <exception>

namespace kova_desktop::runtime {
namespace {

void join_all(std::vector<std::thread>& threads) {
    for (auto& t : threads)
        if (t.joinable()) t.join();
}

}  // namespace

// A limit of 0 becomes 1, since `spawn` would otherwise queue jobs and never start a thread.
BlockingPool::BlockingPool(std::size_t max_threads, std::chrono::milliseconds idle_limit)
    : max_threads_(max_threads == 0 ? 1 : max_threads), idle_limit_(idle_limit) {}

BlockingPool::~BlockingPool() { shut_down(); }

void BlockingPool::shut_down() {
    // Repeats until a round finds no threads, because a job still finishing may `spawn` another
    // one during the join.
    while (true) {
        std::vector<std::thread> ending;
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
            ending.swap(ended_);
            for (auto& [id, thread] : threads_) ending.push_back(std::move(thread));
            threads_.clear();
        }
        if (ending.empty()) return;
        work_ready_.notify_all();
        join_all(ending);
    }
}

void BlockingPool::spawn(std::function<void()> job) {
    std::vector<std::thread> ended;
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
        ended.swap(ended_);
        if (idle_threads_ == 0 && threads_.size() < max_threads_) {
            // The new worker blocks on the mutex held here, so its id is in the map before it can
            // look itself up to retire.
            std::thread thread([this] { worker(); });
            const auto id = thread.get_id();
            threads_.emplace(id, std::move(thread));
        } else {
            work_ready_.notify_one();
        }
    }
    // They have left their work loop; joining only waits for them to return.
    join_all(ended);
}

void BlockingPool::wait_idle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [&] { return jobs_.empty() && running_ == 0; });
}

std::size_t BlockingPool::thread_count() {
    std::lock_guard lock(mutex_);
    return threads_.size();
}

void BlockingPool::retire_current_thread() {
    auto found = threads_.find(std::this_thread::get_id());
    if (found == threads_.end()) return;  // the shut-down has taken it to join
    ended_.push_back(std::move(found->second));
    threads_.erase(found);
}

void BlockingPool::worker() {
    std::unique_lock lock(mutex_);
    while (true) {
        if (jobs_.empty()) {
            // Looked at only once the queue is empty, so jobs already queued still run during a
            // shut-down.
            if (stopping_) return;
            ++idle_threads_;
            const bool woken = work_ready_.wait_for(lock, idle_limit_, [&] { return !jobs_.empty() || stopping_; });
            --idle_threads_;
            if (!woken) {
                retire_current_thread();
                return;
            }
            if (jobs_.empty()) return;  // stopping
        }
        auto job = std::move(jobs_.front());
        jobs_.pop_front();
        // Counted under the same lock as the pop, so `wait_idle` cannot see an empty queue with
        // this job uncounted.
        ++running_;
        lock.unlock();
        try {
            job();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "A background job failed: %s\n", e.what());
        } catch (...) {
            std::fprintf(stderr, "A background job failed: unknown error\n");
        }
        job = nullptr;  // what the job held goes before the pool counts it done
        lock.lock();
        --running_;
        if (jobs_.empty() && running_ == 0) idle_.notify_all();
    }
}

}  // namespace kova_desktop::runtime
