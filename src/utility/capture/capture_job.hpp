#pragma once
// Starting a capture and the background job that carries it from
// "preparing" to its end: settings, the tool run, the Recents row, the
// latest capture and its notice, the launcher's page, and a quit that waited
// for the capture.

#include "core/result.hpp"
#include "utility/capture/capture_service.hpp"

namespace kova_desktop {
class App;
}

namespace kova_desktop::utility::capture {

// Checks the delay (0, 3, 5 or 10 seconds), claims the stage and starts the
// job; the outcome arrives later through capture-changed.
Status start_capture(App& app, Mode mode, int delay_seconds, bool from_launcher);

}  // namespace kova_desktop::utility::capture
