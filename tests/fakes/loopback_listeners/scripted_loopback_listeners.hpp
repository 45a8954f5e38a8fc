#pragma once
// Listeners on loopback ports as a test describes them, for owners a test
// cannot make for real (another user's program): each port answers its
// scripted owner, every other port that nothing listens there.

#include <map>
#include <mutex>

#include "native/loopback_listeners.hpp"

namespace kova_desktop::testing {

class ScriptedLoopbackListeners final : public native::LoopbackListeners {
public:
    void set(std::uint16_t port, native::ListenerOwner owner) {
        std::lock_guard lock(mutex_);
        owners_.insert_or_assign(port, owner);
    }

    native::ListenerOwner owner_of(std::uint16_t port) override {
        std::lock_guard lock(mutex_);
        auto found = owners_.find(port);
        return found == owners_.end() ? native::ListenerOwner::none : found->second;
    }

private:
    std::mutex mutex_;
    std::map<std::uint16_t, native::ListenerOwner> owners_;
};

}  // namespace kova_desktop::testing
