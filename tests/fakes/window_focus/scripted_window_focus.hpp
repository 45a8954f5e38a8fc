#pragma once
// Window focus for tests without a window manager: the test says which
// window is active and can watch it being read; restoring a target makes
// its window active and is recorded.

#include <functional>
#include <mutex>
#include <vector>

#include "native/window_focus.hpp"

namespace kova_desktop::testing {

class ScriptedWindowFocus final : public native::WindowFocus {
public:
    void set_active(std::uint64_t window, std::int32_t pid) {
        std::lock_guard lock(mutex_);
        active_ = {window, pid, nullptr};
    }

    native::FocusTarget active() override {
        if (on_read) on_read();
        std::lock_guard lock(mutex_);
        return active_;
    }

    // Runs whenever the active window is read (set before the reads start).
    std::function<void()> on_read;

    void restore(const native::FocusTarget& target) override {
        std::lock_guard lock(mutex_);
        restored_.push_back(target);
        if (target.window != 0 || target.pid > 0) active_ = target;
    }

    bool is_active(const native::FocusTarget& target) override {
        std::lock_guard lock(mutex_);
        if (target.window != 0) return active_.window == target.window;
        return target.pid > 0 && active_.pid == target.pid;
    }

    std::vector<native::FocusTarget> restored() const {
        std::lock_guard lock(mutex_);
        return restored_;
    }

private:
    mutable std::mutex mutex_;
    native::FocusTarget active_;
    std::vector<native::FocusTarget> restored_;
};

}  // namespace kova_desktop::testing
