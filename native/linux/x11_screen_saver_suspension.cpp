// Display-sleep holds through the X server itself, where neither a screen
// saver service nor a login manager answers: MIT-SCREEN-SAVER's Suspend
// keeps the server's screen saver and DPMS from starting. The suspension is
// counted per client and ends when the client's connection closes, so the
// holds use a display connection of their own that lives with this object.

#include <cstdint>
#include <memory>
#include <mutex>
#include <set>

#include "native/display_sleep.hpp"

// Last: Xlib's macros (Status, None, True) would rename our own names.
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

namespace kova_desktop::native {
namespace {

struct DisplayClose {
    void operator()(Display* display) const {
        if (display) XCloseDisplay(display);
    }
};
using DisplayPtr = std::unique_ptr<Display, DisplayClose>;

class X11ScreenSaverSuspension final : public DisplaySleepInhibitor {
public:
    kova_desktop::Result<std::uint32_t> hold() override {
        std::lock_guard lock(mutex_);
        if (!display_) {
            DisplayPtr display(XOpenDisplay(nullptr));
            if (!display) return Error("no X display");
            int event_base = 0, error_base = 0, major = 0, minor = 0;
            if (!XScreenSaverQueryExtension(display.get(), &event_base, &error_base) ||
                !XScreenSaverQueryVersion(display.get(), &major, &minor) || major < 1 || (major == 1 && minor < 1))
                return Error("no X screen-saver suspension");
            display_ = std::move(display);
        }
        XScreenSaverSuspend(display_.get(), True);
        XSync(display_.get(), False);
        const std::uint32_t id = ++last_;
        held_.insert(id);
        return id;
    }

    void release(std::uint32_t hold) override {
        std::lock_guard lock(mutex_);
        if (!display_ || held_.erase(hold) == 0) return;
        XScreenSaverSuspend(display_.get(), False);
        XSync(display_.get(), False);
    }

private:
    std::mutex mutex_;
    DisplayPtr display_;
    std::uint32_t last_ = 0;
    std::set<std::uint32_t> held_;
};

}  // namespace

std::unique_ptr<DisplaySleepInhibitor> make_x11_screen_saver_suspension() {
    return std::make_unique<X11ScreenSaverSuspension>();
}

}  // namespace kova_desktop::native
