#pragma once
// The display-sleep service that Caffeinate holds through.

#include "main/app.hpp"
#include "native/display_sleep.hpp"

namespace kova_desktop::utility {

// The platform's service; one that refuses every hold where the platform
// has none.
native::DisplaySleepInhibitor& display_sleep(App& app);

}  // namespace kova_desktop::utility
