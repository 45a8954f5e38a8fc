#pragma once
// A window's own pixels. The X Composite extension keeps the window's
// content in a picture of its own, so parts under other windows (or off the
// screen) are there too, without a compositing manager; only where the
// server lacks the extension is the window read from the screen, where
// covered parts show what covers them.

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <memory>

namespace agent_desktop {

struct ImageDestroy {
    void operator()(XImage* image) const {
        if (image) XDestroyImage(image);
    }
};
using ImageHandle = std::unique_ptr<XImage, ImageDestroy>;

// The whole window's content through Composite, or nothing when the server
// has no Composite (or refuses it for this window). The application is
// given until `deadline` to paint the window into its own picture.
ImageHandle window_content(Display* display, Window window, std::chrono::steady_clock::time_point deadline);

}  // namespace agent_desktop
