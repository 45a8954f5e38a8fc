#include "main/window_fit.hpp"

#include <algorithm>

namespace kova_desktop {
namespace {

// Clamps into [low, high]; when the range is empty the low edge wins, so a
// window larger than the area keeps its left or top edge visible.
int clamp_low_first(int value, int low, int high) { return std::max(low, std::min(value, high)); }

int inset_for(int visible, int minimum) { return std::clamp((visible - minimum) / 2, 0, kFitMaxInset); }

}  // namespace

std::optional<Rect> fit_into_work_area(const Rect& frame, const Size& minimum, const Rect& visible) {
    if (visible.width <= 0 || visible.height <= 0) return std::nullopt;

    Rect area = visible;
    if (frame.width > visible.width || frame.height > visible.height) {
        int inset_x = inset_for(visible.width, minimum.width);
        int inset_y = inset_for(visible.height, minimum.height);
        area = Rect{visible.x + inset_x, visible.y + inset_y, visible.width - 2 * inset_x, visible.height - 2 * inset_y};
    }

    Rect fitted;
    fitted.width = std::min(std::max(frame.width, minimum.width), area.width);
    fitted.height = std::min(std::max(frame.height, minimum.height), area.height);
    fitted.x = clamp_low_first(frame.x, area.x, area.x + area.width - fitted.width);
    // The top edge stays where it was unless that leaves the area.
    fitted.y = clamp_low_first(frame.y, area.y, area.y + area.height - fitted.height);

    if (fitted == frame) return std::nullopt;
    return fitted;
}

}  // namespace kova_desktop
