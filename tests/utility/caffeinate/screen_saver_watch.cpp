/*
 * Uses its own connection to the X server to set a one-second screen saver and ask whether it is
 * on, which shows whether a hold really works.
 */
#include "utility/caffeinate/screen_saver_watch.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

namespace kova_desktop::testing {
namespace {

Display* x(void* display) { return static_cast<Display*>(display); }

}  // namespace

ScreenSaverWatch::ScreenSaverWatch() : display_(XOpenDisplay(nullptr)) {}

ScreenSaverWatch::~ScreenSaverWatch() {
    if (display_) XCloseDisplay(x(display_));
}

void ScreenSaverWatch::blank_after_one_second() {
    XSetScreenSaver(x(display_), 1, 0, DefaultBlanking, DefaultExposures);
    XForceScreenSaver(x(display_), ScreenSaverReset);
    // Waits until the server has handled both requests, so the new delay applies on return.
    XSync(x(display_), False);
}

bool ScreenSaverWatch::blanked() {
    XScreenSaverInfo info{};
    XScreenSaverQueryInfo(x(display_), DefaultRootWindow(x(display_)), &info);
    return info.state == ScreenSaverOn;
}

}  // namespace kova_desktop::testing
