#pragma once
// Zoom percent per window label.

namespace kova_desktop::view {

class ViewState {
public:
    ViewState() = default;
};

}  // namespace kova_desktop::view
