#pragma once
// Waiting for work with a deadline. Work runs on the blocking pool and hands
// its answer over through a one-shot channel; the waiter stops waiting when
// the deadline passes and a late answer is thrown away. Work that ends without
// an answer (it threw, or its sender was dropped) wakes the waiter at once.

#include <chrono>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "runtime/blocking_pool.hpp"
#include "runtime/main_thread.hpp"
#include "runtime/one_shot.hpp"

namespace kova_desktop::runtime {

using Deadline = std::chrono::steady_clock::time_point;

// An answer that another thread delivers at most once. Copies share it, so it
// fits in the copyable jobs that pools and queues take.
template <class T>
class Pending {
public:
    explicit Pending(typename OneShot<T>::Receiver receiver)
        : receiver_(std::make_shared<typename OneShot<T>::Receiver>(std::move(receiver))) {}

    // The answer, or nothing when the time ran out or the channel closed unanswered.
    std::optional<T> wait_until(Deadline deadline) const { return value_of(receiver_->wait_until(deadline)); }
    std::optional<T> wait_for(std::chrono::milliseconds limit) const { return value_of(receiver_->wait(limit)); }
    // The same, and nothing at once when `loop_end` fires meanwhile: a job
    // that waits this way never holds up the exit.
    std::optional<T> wait_for(std::chrono::milliseconds limit, const StopSignal& loop_end) const {
        return wait_unless_ended<T>(*receiver_, limit, &loop_end);
    }

private:
    static std::optional<T> value_of(std::optional<typename OneShot<T>::Outcome> outcome) {
        if (!outcome || !outcome->value) return std::nullopt;
        return std::move(*outcome->value);
    }
    std::shared_ptr<typename OneShot<T>::Receiver> receiver_;
};

// Starts `work` on the blocking pool; its answer arrives in the Pending.
template <class Work>
Pending<std::invoke_result_t<Work&>> start_blocking(BlockingPool& pool, Work work) {
    using T = std::invoke_result_t<Work&>;
    auto [sender, receiver] = OneShot<T>::make();
    auto shared_sender = std::make_shared<typename OneShot<T>::Sender>(std::move(sender));
    pool.spawn([shared_sender, work = std::move(work)]() mutable {
        auto answer = work();
        shared_sender->send(std::move(answer));
    });
    return Pending<T>(std::move(receiver));
}

// Runs `work` on the blocking pool and waits for its answer until `deadline`;
// answers nothing when the deadline passed first.
template <class Work>
std::optional<std::invoke_result_t<Work&>> finish_by(BlockingPool& pool, Deadline deadline, Work work) {
    return start_blocking(pool, std::move(work)).wait_until(deadline);
}

}  // namespace kova_desktop::runtime
