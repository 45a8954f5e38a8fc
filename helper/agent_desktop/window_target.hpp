#pragma once
// From "--app" and "--window-id" to the X window, and from the X window to
// its top-level element on the accessibility bus.

#include <string>

#include "accessibility.hpp"
#include "x11_windows.hpp"

namespace agent_desktop {

// The listed window with this id whose application name is `app`.
Outcome<ClientWindow> find_window(Display* display, const std::string& app, const std::string& window_id);

// The window's top-level element: an element of the window's process named
// like the window; when several are, the one whose bounds hold the window.
Outcome<Element> find_window_element(Display* display, const ClientWindow& window);

}  // namespace agent_desktop
