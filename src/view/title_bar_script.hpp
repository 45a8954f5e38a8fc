#pragma once
// The page half of the workspace window's title bar: a script run in a
// script world of its own, so that the workspace page can neither call the
// native handler nor reach any window command. It finds the page's top bar,
// asks the native side how much room its home control takes, and shifts and
// pads the bar to make room.

#include <string>
#include <string_view>

namespace kova_desktop::view {

// The script world: the maker's reverse-DNS prefix (the identifier without
// its last component) followed by ".workspace.chrome".
std::string title_bar_world(std::string_view identifier);
std::string title_bar_script();

}  // namespace kova_desktop::view
