#pragma once
// The session's accessibility as a test sets it: reachable or not, and
// whether the toolkits' accessibility was switched on.

#include <atomic>

#include "native/accessibility_bus.hpp"

namespace kova_desktop::testing {

class FakeAccessibilityBus final : public native::AccessibilityBus {
public:
    explicit FakeAccessibilityBus(bool reachable) : reachable_(reachable) {}
    bool reachable() override { return reachable_.load(); }
    Status enable_toolkit_accessibility() override {
        enabled_ = true;
        return {};
    }
    void set_reachable(bool on) { reachable_ = on; }
    bool toolkit_accessibility_enabled() const { return enabled_.load(); }

private:
    std::atomic<bool> reachable_;
    std::atomic<bool> enabled_{false};
};

}  // namespace kova_desktop::testing
