#pragma once
// From a reference back to the live element it was made for. The element is
// found again by its object path inside the same window of the same run of
// the same application; when any of these is gone, or the application made
// new elements meanwhile, the reference is stale.

#include <string>

#include "accessibility.hpp"
#include "x11_windows.hpp"

namespace agent_desktop {

Outcome<Element> find_referenced_element(Display* display, const std::string& reference);

}  // namespace agent_desktop
