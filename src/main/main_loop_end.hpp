#pragma once
// The end of the desktop's main loop, for threads that wait for it: once it
// fires, the loop runs nothing more, and every wait for a main-thread step or
// a user's answer ends. Registered by the desktop program; headless runs
// have none.

#include "runtime/stop_signal.hpp"

namespace kova_desktop {

struct MainLoopEnd {
    runtime::StopSignal ended;
};

}  // namespace kova_desktop
