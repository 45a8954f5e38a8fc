/*
 * Runs immediate and delayed jobs on an Asio thread pool hidden behind Impl. Both kinds go through
 * run_guarded, which reports an exception on stderr instead of letting it leave the pool's thread.
 */
#include "runtime/task_pool.hpp"

#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/thread_pool.hpp>
#include <cstdio>
#include <exception>

namespace kova_desktop::runtime {

struct TaskPool::Impl {
    explicit Impl(std::size_t threads) : pool(threads) {}
    asio::thread_pool pool;
};

namespace {
void run_guarded(const std::function<void()>& job) {
    try {
        job();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "A background task failed: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "A background task failed: unknown error\n");
    }
}
}  // namespace

void TimerHandle::cancel() {
    if (!timer_) return;
    static_cast<asio::steady_timer*>(timer_.get())->cancel();
    timer_.reset();
}

TaskPool::TaskPool(std::size_t threads) : impl_(std::make_unique<Impl>(threads == 0 ? 1 : threads)) {}

TaskPool::~TaskPool() { stop(); }

void TaskPool::post(std::function<void()> job) {
    asio::post(impl_->pool, [job = std::move(job)] { run_guarded(job); });
}

TimerHandle TaskPool::after(std::chrono::milliseconds delay, std::function<void()> job) {
    auto timer = std::make_shared<asio::steady_timer>(impl_->pool, delay);
    // The handler holds the timer, so dropping the TimerHandle does not cancel the job. A
    // cancelled wait arrives here with an error code, and the job is skipped.
    timer->async_wait([timer, job = std::move(job)](const std::error_code& ec) {
        if (!ec) run_guarded(job);
    });
    return TimerHandle(std::static_pointer_cast<void>(timer));
}

void TaskPool::stop() {
    if (!impl_) return;
    // Jobs that have not started are abandoned; join then waits for the running ones, so a job
    // must not call this itself.
    impl_->pool.stop();
    impl_->pool.join();
}

}  // namespace kova_desktop::runtime
