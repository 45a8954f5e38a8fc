/*
 * Works out the zoom percent a menu item leads to and looks up the one stored for a window.
 */
#include "view/view_state.hpp"

#include <algorithm>

namespace kova_desktop::view {

std::uint16_t next_zoom(std::string_view item, std::uint16_t current) {
    // Clamped to the limit, so 195 gives 200, not 205.
    if (item == "zoom_in" || item == "zoom_in_plus") return std::min<int>(current + kZoomStep, kMaxZoom);
    if (item == "zoom_out") return std::max<int>(current < kZoomStep ? 0 : current - kZoomStep, kMinZoom);
    if (item == "zoom_reset") return kDefaultZoom;
    return current;
}

std::uint16_t ViewState::percent_locked(const std::string& label) const {
    auto it = zoom_.find(label);
    return it == zoom_.end() ? kDefaultZoom : it->second;
}

}  // namespace kova_desktop::view
