#pragma once
// Start at login kept in memory; a test can make the service refuse to
// change it or fail to answer, as a broken desktop session would.

#include <mutex>
#include <optional>
#include <string>

#include "native/autostart.hpp"

namespace kova_desktop::testing {

class MemoryAutostart final : public native::Autostart {
public:
    // Set: enable and disable fail with this text and change nothing.
    std::optional<std::string> refuse;
    // Set: is_enabled fails with this text.
    std::optional<std::string> unreadable;

    Status enable() override { return change(true); }
    Status disable() override { return change(false); }
    Result<bool> is_enabled() override {
        std::lock_guard lock(mutex_);
        if (unreadable) return Error(*unreadable);
        return on_;
    }

private:
    Status change(bool on) {
        std::lock_guard lock(mutex_);
        if (refuse) return Error(*refuse);
        on_ = on;
        return {};
    }

    std::mutex mutex_;
    bool on_ = false;
};

}  // namespace kova_desktop::testing
