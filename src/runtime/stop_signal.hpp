#pragma once
// A one-shot stop request shared by the party that may stop work and the work
// itself. Work polls it (transfer progress callbacks), waits on it with a
// time limit, or registers a callback.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace kova_desktop::runtime {

class StopSignal {
public:
    StopSignal();

    // Fires the signal once; later calls do nothing. Answers whether this call fired it.
    bool trigger();
    bool triggered() const;

    // Waits until the signal fires or `limit` passes; answers true if it fired.
    bool wait_for(std::chrono::milliseconds limit) const;

    // Runs `callback` when the signal fires (at once if it already has).
    // Answers an id that `forget` takes to unregister.
    std::uint64_t on_stop(std::function<void()> callback);
    void forget(std::uint64_t id);

private:
    struct State {
        mutable std::mutex mutex;
        mutable std::condition_variable fired_cv;
        bool fired = false;
        std::uint64_t next_id = 1;
        std::map<std::uint64_t, std::function<void()>> callbacks;
    };
    std::shared_ptr<State> state_;
};

}  // namespace kova_desktop::runtime
