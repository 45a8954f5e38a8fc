#pragma once
// Key events through XTest. They go to whatever has the keyboard focus, so
// callers make sure that the right element or window has it first.

#include <string>

#include "x11_windows.hpp"

namespace agent_desktop {

// Types UTF-8 text, one key press per character.
Fault type_keys(Display* display, const std::string& text);

// Presses and releases Return.
Fault press_return(Display* display);

// Asks the window manager to activate the window and waits until it has.
// The process deadline ends the wait when it never does.
Fault bring_forward(Display* display, Window window);

}  // namespace agent_desktop
