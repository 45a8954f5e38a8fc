/*
 * Implements a stop request that fires once, with copies of a signal sharing one State. Firing
 * sets the flag under the mutex, wakes the timed waiters, then runs the registered callbacks on
 * the firing thread.
 */
#include "runtime/stop_signal.hpp"

#include <vector>

namespace kova_desktop::runtime {

StopSignal::StopSignal() : state_(std::make_shared<State>()) {}

bool StopSignal::trigger() {
    std::map<std::uint64_t, std::function<void()>> callbacks;
    {
        std::lock_guard lock(state_->mutex);
        if (state_->fired) return false;
        state_->fired = true;
        callbacks.swap(state_->callbacks);
    }
    state_->fired_cv.notify_all();
    // Callbacks run outside the lock so that they may touch the signal again.
    for (auto& [id, callback] : callbacks) callback();
    return true;
}

bool StopSignal::triggered() const {
    std::lock_guard lock(state_->mutex);
    return state_->fired;
}

bool StopSignal::wait_for(std::chrono::milliseconds limit) const {
    std::unique_lock lock(state_->mutex);
    return state_->fired_cv.wait_for(lock, limit, [&] { return state_->fired; });
}

std::uint64_t StopSignal::on_stop(std::function<void()> callback) {
    {
        std::lock_guard lock(state_->mutex);
        if (!state_->fired) {
            auto id = state_->next_id++;
            state_->callbacks.emplace(id, std::move(callback));
            return id;
        }
    }
    // Already fired, so the callback runs on the registering thread. Ids start at 1, so the 0
    // returned here matches no entry and forgetting it does nothing.
    callback();
    return 0;
}

// Does not wait for a callback that trigger has already taken out of the map; that one may still
// run afterwards.
void StopSignal::forget(std::uint64_t id) {
    std::lock_guard lock(state_->mutex);
    state_->callbacks.erase(id);
}

}  // namespace kova_desktop::runtime
