#pragma once
// Whether other applications' windows can be read: on this desktop they are
// read over the accessibility bus that the session bus hands out
// (org.a11y.Bus) through its registry (org.a11y.atspi.Registry). Where the
// bus is missing, the toolkits' accessibility can be switched on in the
// desktop's settings.

#include <memory>

#include "core/result.hpp"

namespace kova_desktop::native {

class AccessibilityBus {
public:
    virtual ~AccessibilityBus() = default;
    // The session bus names an accessibility bus and its registry answers
    // there (both may be started on demand, as every reader starts them).
    virtual bool reachable() = 0;
    // Sets org.gnome.desktop.interface toolkit-accessibility to true; an
    // error when this desktop has no such setting.
    virtual Status enable_toolkit_accessibility() = 0;
};

std::unique_ptr<AccessibilityBus> make_session_accessibility_bus();

}  // namespace kova_desktop::native
