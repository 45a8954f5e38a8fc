#pragma once
// Display-sleep holds for unit tests: ids counted up from 1, the holds in
// force kept in order, and a switch that makes the next holds fail.

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "native/display_sleep.hpp"

namespace kova_desktop::testing {

class RecordingDisplaySleep final : public native::DisplaySleepInhibitor {
public:
    Result<std::uint32_t> hold() override {
        std::lock_guard lock(mutex_);
        if (!refusal_.empty()) return Error(refusal_);
        held_.push_back(++last_);
        return last_;
    }
    void release(std::uint32_t hold) override {
        std::lock_guard lock(mutex_);
        std::erase(held_, hold);
        released_.push_back(hold);
    }

    // Empty: holds succeed again.
    void refuse_with(std::string detail) {
        std::lock_guard lock(mutex_);
        refusal_ = std::move(detail);
    }
    std::vector<std::uint32_t> held() const {
        std::lock_guard lock(mutex_);
        return held_;
    }
    std::vector<std::uint32_t> released() const {
        std::lock_guard lock(mutex_);
        return released_;
    }

private:
    mutable std::mutex mutex_;
    std::uint32_t last_ = 0;
    std::vector<std::uint32_t> held_;
    std::vector<std::uint32_t> released_;
    std::string refusal_;
};

}  // namespace kova_desktop::testing
