/*
 * Puts a plain window on an X display and reads from the root window what the window manager
 * publishes there. The constructor opens a connection of its own, which the queries reuse and the
 * destructor closes after destroying the window. Both queries go through one property reader, so a
 * property that is not set reads as an empty list.
 */
#include "other_application.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

namespace kova_e2e {

OtherApplicationWindow::OtherApplicationWindow(const std::string& display_name) {
    display_ = XOpenDisplay(display_name.c_str());
    if (!display_) throw std::runtime_error("cannot open " + display_name);
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 40, 40, 480, 320, 0, 0, 0x3a6ea5);
    XStoreName(display_, window_, "Other Application");
    const char title[] = "Other Application";
    XChangeProperty(display_, window_, XInternAtom(display_, "_NET_WM_NAME", False),
                    XInternAtom(display_, "UTF8_STRING", False), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title), sizeof title - 1);
    // Xlib takes format 32 data as an array of C long, also where long has 64 bits, so the pid is
    // widened first.
    long pid = ::getpid();
    XChangeProperty(display_, window_, XInternAtom(display_, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&pid), 1);
    XWMHints hints{};
    hints.flags = InputHint;
    hints.input = True;
    XSetWMHints(display_, window_, &hints);
    XMapWindow(display_, window_);
    XFlush(display_);
}

OtherApplicationWindow::~OtherApplicationWindow() {
    XDestroyWindow(display_, window_);
    XCloseDisplay(display_);
}

// Format 32 data comes back as unsigned longs, one per window id. It is copied out before XFree; a
// missing or differently typed property gives an empty list.
std::vector<unsigned long> OtherApplicationWindow::window_list(const char* property) {
    Atom atom = XInternAtom(display_, property, False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, rest = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> out;
    if (XGetWindowProperty(display_, DefaultRootWindow(display_), atom, 0, 4096, False, XA_WINDOW, &type, &format,
                           &count, &rest, &data) == Success &&
        data && format == 32)
        out.assign(reinterpret_cast<unsigned long*>(data), reinterpret_cast<unsigned long*>(data) + count);
    if (data) XFree(data);
    return out;
}

unsigned long OtherApplicationWindow::active() {
    auto list = window_list("_NET_ACTIVE_WINDOW");
    return list.empty() ? 0 : list.front();
}

// The list runs from bottom to top, so in {7, 9} window 9 is above 7. An id not listed gives
// false.
bool OtherApplicationWindow::stacked_above(unsigned long upper, unsigned long lower) {
    auto order = window_list("_NET_CLIENT_LIST_STACKING");
    auto u = std::find(order.begin(), order.end(), upper), l = std::find(order.begin(), order.end(), lower);
    return u != order.end() && l != order.end() && u > l;
}

}  // namespace kova_e2e
