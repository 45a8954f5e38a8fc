#pragma once
// Fitting a window's frame into the visible area of its monitor. Screen
// coordinates in logical pixels, origin at the top left, y downwards.

#include <optional>

namespace kova_desktop {

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const Rect&) const = default;
};

struct Size {
    int width = 0;
    int height = 0;
};

// The margin kept on each side when a window has to shrink.
inline constexpr int kFitMaxInset = 16;

// The frame that `frame` takes inside `visible` (a monitor's work area),
// never below `minimum`; nullopt when nothing changes: the window already
// fits, or the work area is empty.
std::optional<Rect> fit_into_work_area(const Rect& frame, const Size& minimum, const Rect& visible);

}  // namespace kova_desktop
