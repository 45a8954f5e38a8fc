#pragma once
// Launcher performance samples waiting to be reported.

namespace kova_desktop::utility::native_performance {

class State {
public:
    State() = default;
};

}  // namespace kova_desktop::utility::native_performance
