#pragma once
// Delivering a saved capture to a destination: the clipboard, or an upload
// whose location then goes on the clipboard. A capture is uploaded to an
// equal destination once; a later delivery copies the remembered location
// again.

#include <memory>

#include "core/result.hpp"
#include "utility/capture/capture_service.hpp"
#include "utility/capture/destination.hpp"

namespace kova_desktop {
class App;
}

namespace kova_desktop::utility::capture {

// Blocks: call it from the blocking pool. On success the service's notice is
// set; the caller ends the stage.
Status upload_capture(App& app, const std::shared_ptr<SavedCapture>& capture, const Destination& destination);

}  // namespace kova_desktop::utility::capture
