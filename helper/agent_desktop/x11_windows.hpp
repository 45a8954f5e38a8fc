#pragma once
// Top-level windows as the window manager lists them (EWMH), read with Xlib.

#include <X11/Xlib.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "outcome.hpp"

namespace agent_desktop {

struct DisplayClose {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayHandle = std::unique_ptr<Display, DisplayClose>;

// The X display of $DISPLAY; without one nothing can be read or operated,
// which answers PERM_DENIED.
Outcome<DisplayHandle> open_display();

struct ClientWindow {
    Window xid = 0;
    std::string app_name;  // the class of WM_CLASS (the instance name when it has none)
    std::string title;
    unsigned pid = 0;      // 0 when unknown or owned by a client on another machine
    bool visible = false;  // mapped and not hidden (minimised)
};

// Managed top-level windows, topmost first; without a window manager, the
// shown top-level windows of applications.
std::vector<ClientWindow> client_windows(Display* display);

struct Rectangle {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};
// The window's area in root (screen) coordinates.
std::optional<Rectangle> window_area(Display* display, Window window);

// "w-" and the window number in decimal, and back. Only plain decimal
// numbers from 1 are window numbers.
std::string window_id_text(Window window);
std::optional<Window> parse_window_id(const std::string& text);

// Whether a window manager that follows EWMH runs on this display.
bool window_manager_running(Display* display);

// The window that has the input focus according to the window manager (the
// X server's focus without one).
std::optional<Window> active_window(Display* display);

}  // namespace agent_desktop
