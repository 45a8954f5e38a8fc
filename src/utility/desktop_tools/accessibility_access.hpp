#pragma once
// Other applications' windows are read over the desktop's accessibility:
// whether it is there, and helping the user switch it on.

#include <string>

#include "core/result.hpp"

namespace kova_desktop {
class App;
}

namespace kova_desktop::utility::desktop_tools {

inline constexpr const char* kAccessibilityNeeded =
    "Enable Kova in System Settings → Privacy & Security → Accessibility, then refresh windows.";

// Fails with kAccessibilityNeeded when the session has no accessibility
// bus with its registry; a platform without the check passes.
Status require_accessibility(App& app);

// Nothing to do when accessibility is there. Otherwise opens the desktop's
// accessibility settings panel where one is installed; else asks the user,
// above window `label`, whether to switch on the toolkits' accessibility,
// and does so only on a yes. Runs off the main thread: it waits for the
// user's answer.
Status request_accessibility(App& app, const std::string& label);

}  // namespace kova_desktop::utility::desktop_tools
