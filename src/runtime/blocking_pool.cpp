#include "runtime/blocking_pool.hpp"

#include <cstdio>
#include <exception>

namespace kova_desktop::runtime {

BlockingPool::BlockingPool(std::size_t max_threads) : max_threads_(max_threads) {}

BlockingPool::~BlockingPool() { shut_down(); }

void BlockingPool::shut_down() {
    while (true) {
        std::vector<std::thread> ending;
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
            ending.swap(threads_);
        }
        if (ending.empty()) return;
        work_ready_.notify_all();
        for (auto& t : ending)
            if (t.joinable()) t.join();
    }
}

void BlockingPool::spawn(std::function<void()> job) {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
    if (idle_threads_ == 0 && threads_.size() < max_threads_) {
        threads_.emplace_back([this] { worker(); });
    } else {
        work_ready_.notify_one();
    }
}

void BlockingPool::wait_idle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [&] { return jobs_.empty() && running_ == 0; });
}

void BlockingPool::worker() {
    std::unique_lock lock(mutex_);
    while (true) {
        if (jobs_.empty()) {
            if (stopping_) return;
            ++idle_threads_;
            work_ready_.wait(lock, [&] { return !jobs_.empty() || stopping_; });
            --idle_threads_;
            if (jobs_.empty()) return;  // stopping
        }
        auto job = std::move(jobs_.front());
        jobs_.pop_front();
        ++running_;
        lock.unlock();
        try {
            job();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "A background job failed: %s\n", e.what());
        } catch (...) {
            std::fprintf(stderr, "A background job failed: unknown error\n");
        }
        lock.lock();
        --running_;
        if (jobs_.empty() && running_ == 0) idle_.notify_all();
    }
}

}  // namespace kova_desktop::runtime
