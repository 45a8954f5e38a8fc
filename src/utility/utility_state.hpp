#pragma once
// The launcher's managed state.

namespace kova_desktop::utility {

class UtilityState {
public:
    UtilityState() = default;
};

}  // namespace kova_desktop::utility
