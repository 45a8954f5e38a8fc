/*
 * Checks fit_into_work_area against a table of frames, minimum sizes and work areas; nullopt is
 * expected when the frame needs no change or the area is empty.
 */
#include <gtest/gtest.h>

#include "main/window_fit.hpp"

namespace kova_desktop {
namespace {

struct FitCase {
    const char* name;
    Rect frame;
    Size minimum;
    Rect visible;
    std::optional<Rect> expected;
};

TEST(WindowFit, FitsFramesIntoTheWorkArea) {
    const Rect screen{0, 0, 1024, 768};
    // Worked widths on the 1024 by 768 screen: 1600 is too wide, so it becomes 1024 - 2 * 16 = 992
    // at x 16. With a minimum of 1000 the inset shrinks to (1024 - 1000) / 2 = 12. A frame that
    // fits in size is only moved: 400 wide at x 900 goes to 1024 - 400 = 624.
    const FitCase cases[] = {
        {"fits already", {100, 100, 800, 600}, {800, 600}, screen, std::nullopt},
        {"empty work area", {100, 100, 800, 600}, {800, 600}, {0, 0, 0, 768}, std::nullopt},
        {"too large: shrunk to the area minus 16 per side", {300, 200, 1600, 1200}, {800, 640}, screen,
         Rect{16, 16, 992, 736}},
        {"inset limited by the minimum size", {0, 0, 1100, 700}, {1000, 600}, screen, Rect{12, 16, 1000, 700}},
        {"minimum larger than the area: no inset, clamped to it", {0, 0, 1200, 900}, {1100, 800}, screen,
         Rect{0, 0, 1024, 768}},
        {"fits in size but hangs off the right edge", {900, 100, 400, 300}, {0, 0}, screen, Rect{624, 100, 400, 300}},
        {"above the area's top edge", {10, -50, 400, 300}, {0, 0}, {0, 24, 1024, 744}, Rect{10, 24, 400, 300}},
        {"smaller than its minimum grows", {10, 10, 300, 200}, {400, 300}, screen, Rect{10, 10, 400, 300}},
        {"second monitor to the right", {1100, 50, 2000, 500}, {800, 400}, {1024, 0, 1280, 1024},
         Rect{1040, 50, 1248, 500}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fit_into_work_area(c.frame, c.minimum, c.visible), c.expected);
    }
}

}  // namespace
}  // namespace kova_desktop
