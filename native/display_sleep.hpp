#pragma once
// Keeping the display awake: one hold on the desktop's idle handling (the
// screen saver and display sleep) per session, released by id. The desktop
// drops a hold by itself when this program's connection to it ends, so a
// program that dies never leaves the display awake.

#include <cstdint>
#include <memory>
#include <string>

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

}  // namespace kova_desktop::native
