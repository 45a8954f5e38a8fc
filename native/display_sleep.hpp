#pragma once
// Keeping the display awake: one hold on the desktop's idle handling (the
// screen saver and display sleep) per session, released by id. The desktop
// drops a hold by itself when this program's connection to it ends, so a
// program that dies never leaves the display awake.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/result.hpp"

namespace kova_desktop::native {

class DisplaySleepInhibitor {
public:
    virtual ~DisplaySleepInhibitor() = default;
    // A hold's id, or an error whose message names why the desktop refused
    // (a short technical detail such as a D-Bus error name).
    virtual Result<std::uint32_t> hold() = 0;
    // Releasing a hold that is gone already is not an error.
    virtual void release(std::uint32_t hold) = 0;
};

// org.freedesktop.ScreenSaver Inhibit and UnInhibit on the session bus.
std::unique_ptr<DisplaySleepInhibitor> make_screen_saver_inhibitor();

// The login manager's "idle:sleep" block inhibitor (org.freedesktop.login1
// Inhibit on the system bus); a hold is the descriptor it hands out, and
// closing it lets go.
std::unique_ptr<DisplaySleepInhibitor> make_logind_idle_inhibitor();

// The X server's own screen-saver suspension (MIT-SCREEN-SAVER 1.1), which
// also keeps DPMS from blanking, on a display connection of its own.
std::unique_ptr<DisplaySleepInhibitor> make_x11_screen_saver_suspension();

// Asks each service in turn and holds through the first that holds; refuses
// only when every one refused, naming each refusal.
std::unique_ptr<DisplaySleepInhibitor> make_first_holding(std::vector<std::unique_ptr<DisplaySleepInhibitor>> services);

// What this session offers: the screen saver, else the login manager, else
// the X server.
std::unique_ptr<DisplaySleepInhibitor> make_desktop_display_sleep();

}  // namespace kova_desktop::native
